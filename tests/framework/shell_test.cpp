/*
 * Tests the process runner by launching a helper executable that sits next to the test binary,
 * where the helper's first argument picks what it does, and then checking what the runner hands
 * back. Execute wraps each run: it stores every reported text and its row in a RunResult, next to
 * the runner's result and the output it collects. Payloads reach the helper as hex on its command
 * line, so byte strings that contain zero bytes or non-ASCII text survive quoting. Tests that
 * could hang go through ExecuteOrRescue, which bounds the wait and ends the stuck process so the
 * suite goes on.
 */
#include "framework/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/failing_system_calls.h"

namespace {

// One callback from the runner: a piece of text and the row it was given for, which the tests
// expect to be the 7 that Execute passes in.
struct Report {
    std::wstring text;
    int row;
};

// Builds the quoted path of the helper from this executable's folder. Cutting after the last slash
// or backslash keeps the separator, so C:\t\tests.exe gives "C:\t\runner_child.exe" followed by
// the arguments.
std::wstring ChildCommand(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return L"\"" + folder + L"runner_child.exe\" " + arguments;
}

// Spells each byte as two uppercase hex digits, so "A\n" becomes 410A; the buffer of 3 holds the
// two digits and the terminator.
std::wstring Hex(const std::string& bytes) {
    std::wstring hex;
    for (unsigned char byte : bytes) {
        wchar_t pair[3];
        std::swprintf(pair, 3, L"%02X", byte);
        hex += pair;
    }
    return hex;
}

// Converts to bytes in the given code page; asking for the size with length -1 counts the
// terminator, which pop_back then drops from the result.
std::string Narrow(UINT codePage, const std::wstring& text) {
    const int size = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

struct RunResult {
    kavrel::ShellRun result;
    std::vector<Report> reports;
    // Starts non-empty so a test can tell whether the runner wrote the output at all; a run that
    // never starts must leave it as it was.
    std::wstring output = L"previous";

    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const auto& report : reports)
            texts.push_back(report.text);
        return texts;
    }
};

// Runs one command on the given Shell, or on a fresh one when none is passed, with 7 as the row.
// onText sees each text before it is stored, which lets a test act while the run is still going.
RunResult Execute(const std::wstring& command, kavrel::Shell* shell = nullptr,
                  const std::function<void(const std::wstring&)>& onText = {}) {
    kavrel::Shell own;
    kavrel::Shell& runner = shell ? *shell : own;
    RunResult run;
    run.result = runner.Execute(
        command,
        [&](std::wstring text, int row) {
            if (onText)
                onText(text);
            run.reports.push_back({std::move(text), row});
        },
        7, run.output);
    return run;
}

// Windows 7's jobs do not nest: the launcher leaves the program's job only where that job lets it and would not let
// it go anyway; where jobs nest it never leaves.
TEST(Shell, TheLauncherBreaksAwayOnlyWhereItMustAndMay) {
    constexpr DWORD may = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    constexpr DWORD silently = JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    const struct {
        bool inJob;
        DWORD limits;
        bool jobsNest;
        bool breakaway;
    } cases[] = {
        {false, 0, false, false},             // in no job: its own job takes it
        {true, may, false, true},             // Windows 7, breakaway allowed
        {true, 0, false, false},              // Windows 7, no breakaway: it runs without a job of its own
        {true, may | silently, false, false}, // it leaves by itself
        {true, may, true, false},             // Windows 8 and later: a job within the job
        {true, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | may, false, true},
    };
    // The last case shows that another limit bit, kill-on-close, does not change the answer when
    // breakaway is allowed and jobs do not nest.
    for (const auto& c : cases)
        EXPECT_EQ(kavrel::NeedsBreakaway(c.inJob, c.limits, c.jobsNest), c.breakaway)
            << c.inJob << " " << c.limits << " " << c.jobsNest;
}

TEST(Shell, QuickChildIsReadOnceThenMarkersFollow) {
    const RunResult run = Execute(ChildCommand(L"text " + Hex("Setting pipeline to PAUSED ...\n")));
    EXPECT_TRUE(run.result.Started());
    EXPECT_EQ(run.result.exitCode, 0u);
    // A short child's text comes back as one report, and "100" and "OK" are always the last two
    // reports.
    EXPECT_EQ(run.Texts(), (std::vector<std::wstring>{L"Setting pipeline to PAUSED ...\n", L"100", L"OK"}));
    for (const auto& report : run.reports)
        EXPECT_EQ(report.row, 7);
    EXPECT_EQ(run.output, L"Setting pipeline to PAUSED ...\n");
}

TEST(Shell, HandsBackTheChildsExitCode) {
    // 3221225477 lies above the largest signed 32-bit value, so it checks that the code comes back
    // as the full unsigned DWORD.
    for (const DWORD code : {0ul, 1ul, 255ul, 3221225477ul}) {
        const RunResult run = Execute(ChildCommand(L"exit " + std::to_wstring(code) + L" " + Hex("last words\n")));
        EXPECT_TRUE(run.result.Started());
        EXPECT_EQ(run.result.exitCode, code);
        EXPECT_EQ(run.output, L"last words\n");
    }
}

// Checks the child's numbered lines by their size and a sample of their numbers.
void ExpectNumberedLines(const std::wstring& text, unsigned long long total) {
    ASSERT_EQ(text.size(), total);
    for (size_t line = 0; line < total / 64; line += 4099) {
        wchar_t number[16];
        std::swprintf(number, 16, L"%09u ", static_cast<unsigned>(line));
        ASSERT_EQ(text.compare(line * 64, 10, number), 0) << "line " << line;
    }
}

TEST(Shell, FiftyMegabytesArriveWholeAndInOrder) {
    const unsigned long long total = 50ull * 1024 * 1024;
    const RunResult run = Execute(ChildCommand(L"bytes " + std::to_wstring(total)));
    ASSERT_NO_FATAL_FAILURE(ExpectNumberedLines(run.output, total));
    std::wstring reported;
    // Every report but the last two carries text, and together they must equal the whole output.
    for (size_t i = 0; i + 2 < run.reports.size(); ++i)
        reported += run.reports[i].text;
    // EXPECT_TRUE with == rather than EXPECT_EQ, so a mismatch does not print two 50 MiB strings.
    EXPECT_TRUE(reported == run.output);
    ASSERT_GE(run.reports.size(), 2u);
    EXPECT_EQ(run.reports[run.reports.size() - 2].text, L"100");
    EXPECT_EQ(run.reports.back().text, L"OK");
}

TEST(Shell, SmallPiecesAreKeptButNotReportedAndZeroBytesDoNotCut) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::wstring> reported;
        std::wstring output;
    };
    // A five-byte piece stays in the output but is not reported on its own, on either side of the
    // six-byte piece. The explicit length of 13 keeps the zero byte inside each string.
    const std::vector<Case> cases = {
        {"five then six bytes", {"12345", "abcdef"}, {L"abcdef"}, L"12345abcdef"},
        {"six then five bytes", {"abcdef", "12345"}, {L"abcdef"}, L"abcdef12345"},
        {"zero byte inside",
         {std::string("before\0after\n", 13)},
         {std::wstring(L"before\0after\n", 13)},
         std::wstring(L"before\0after\n", 13)},
    };
    for (const auto& c : cases) {
        std::wstring arguments = L"pieces";
        for (const auto& piece : c.pieces)
            arguments += L" " + Hex(piece);
        const RunResult run = Execute(ChildCommand(arguments));
        auto expected = c.reported;
        expected.push_back(L"100");
        expected.push_back(L"OK");
        EXPECT_EQ(run.Texts(), expected) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
    }
}

TEST(Shell, NonAsciiPathInAnErrorLineReadsCorrectly) {
    const std::wstring line = L"ERROR: from element /GstPipeline:pipeline0/GstFileSrc:filesrc0: Resource not found.\n"
                              L"No such file \"C:\\Musik\\\u00DCberspielung \u00E4\u00E9.thd\"\n";
    BOOL lossy = FALSE;
    // Fails at once when the machine's ANSI code page cannot encode these characters without
    // best-fit substitutes, since the ANSI case would then send other bytes than intended.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, line.c_str(), -1, nullptr, 0, nullptr, &lossy);
    ASSERT_FALSE(lossy) << "the ANSI code page " << GetACP() << " cannot hold the test path";
    const std::string utf8 = Narrow(CP_UTF8, line);
    const std::string ansi = Narrow(CP_ACP, line);
    // Cutting right after 0xC3 leaves a lone lead byte at the end of the first piece and its
    // trailing byte at the start of the second, yet the text must still come back whole.
    const size_t split = utf8.find("\xC3\x9C") + 1; // inside the two bytes of U+00DC
    const std::vector<std::pair<const char*, std::wstring>> cases = {
        {"UTF-8", L"text " + Hex(utf8)},
        {"ANSI code page", L"text " + Hex(ansi)},
        {"UTF-8 split inside a character", L"pieces " + Hex(utf8.substr(0, split)) + L" " + Hex(utf8.substr(split))},
    };
    for (const auto& [name, arguments] : cases) {
        const RunResult run = Execute(ChildCommand(arguments));
        EXPECT_EQ(run.output, line) << name;
        std::wstring reported;
        for (size_t i = 0; i + 2 < run.reports.size(); ++i)
            reported += run.reports[i].text;
        EXPECT_EQ(reported, line) << name;
    }
}

TEST(Shell, MissingProgramIsReportedWithTheSystemErrorAndNothingElse) {
    const RunResult run = Execute(L"\"C:\\no such folder\\gst-launch-1.0.exe\" --force-position");
    // Either code is accepted, since the missing folder may be reported as a missing path or as a
    // missing file.
    EXPECT_TRUE(run.result.startError == ERROR_PATH_NOT_FOUND || run.result.startError == ERROR_FILE_NOT_FOUND)
        << run.result.startError;
    EXPECT_TRUE(run.reports.empty());
    EXPECT_EQ(run.output, L"previous");
}

TEST(Shell, TerminateFromAnotherThreadEndsTheChildAndItsChildren) {
    kavrel::Shell shell;
    DWORD grandchild = 0;
    std::thread stopper;
    // The helper reports its grandchild's id after the 11-character prefix "grandchild=".
    // Terminate is then called from a new thread while Execute is still running on this one.
    const RunResult run = Execute(ChildCommand(L"grandchild"), &shell, [&](const std::wstring& text) {
        if (text.rfind(L"grandchild=", 0) != 0)
            return;
        grandchild = std::wcstoul(text.c_str() + 11, nullptr, 10);
        stopper = std::thread([&shell] { shell.Terminate(); });
    });
    // Joined only after Execute has returned, so the stopper thread cannot outlive the test body.
    stopper.join();
    ASSERT_NE(grandchild, 0u);
    EXPECT_EQ(run.Texts().back(), L"OK");
    EXPECT_EQ(run.Texts()[run.reports.size() - 2], L"100");
    // OpenProcess fails once the grandchild is fully gone, which counts as ended; otherwise it
    // must end within five seconds.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
    if (process) {
        EXPECT_EQ(WaitForSingleObject(process, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << "grandchild still runs";
        CloseHandle(process);
    }
}

TEST(Shell, TerminateBeforeTheChildStartsStillEndsIt) {
    kavrel::Shell shell;
    // A Terminate that comes before Execute must still end the next run's child.
    shell.Terminate();
    const RunResult run = Execute(ChildCommand(L"sleep"), &shell);
    EXPECT_EQ(run.Texts(), (std::vector<std::wstring>{L"100", L"OK"}));
    EXPECT_EQ(run.result.exitCode, 1u) << "ended by the runner, not by itself";
}

// Runs Execute on a thread of its own. When it has not returned within `limit`, `rescue` ends what holds it and the
// run counts as hung, so a fault fails the test instead of stalling the whole suite.
RunResult ExecuteOrRescue(const std::wstring& command, kavrel::Shell& shell, std::chrono::seconds limit, bool& hung,
                          const std::function<void()>& rescue) {
    RunResult run;
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread worker([&] {
        run = Execute(command, &shell);
        returned.set_value();
    });
    // After a timeout the worker keeps running. Rescue ends what blocks it, and join waits for the
    // worker either way, so run and the references it captured stay valid until it finishes.
    hung = done.wait_for(limit) != std::future_status::ready;
    if (hung)
        rescue();
    worker.join();
    return run;
}

// Ends the process with exit code 9 and waits up to five seconds; an id that cannot be opened is
// left alone.
void EndProcess(DWORD id) {
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// GetTempPathW returns the folder with a trailing backslash, so the name is appended directly.
std::wstring TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

// A child that cannot be resumed is ended instead of waited for, and never started; an exit code that cannot be read
// is never taken for 0.
TEST(Shell, AFailedSystemCallEndsTheRunWithTheSystemsError) {
    {
        kavrel::ShellCalls calls;
        // With ResumeThread refused, the run must report ERROR_ACCESS_DENIED as its start error,
        // with no text and untouched output, and must not hang.
        calls.resumeThread = ResumeRefused;
        FailingCalls failing(calls);
        kavrel::Shell shell;
        bool hung = false;
        const RunResult run = ExecuteOrRescue(ChildCommand(L"text " + Hex("never printed\n")), shell,
                                              std::chrono::seconds(20), hung, [&shell] { shell.Terminate(); });
        EXPECT_FALSE(hung);
        EXPECT_EQ(run.result.startError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_TRUE(run.reports.empty());
        EXPECT_EQ(run.output, L"previous");
    }
    {
        kavrel::ShellCalls calls;
        // The child exits 0 but its exit code cannot be read: the run still counts as started, its
        // exit stays unknown, and exitError carries ERROR_INVALID_HANDLE.
        calls.getExitCodeProcess = ExitCodeUnreadable;
        FailingCalls failing(calls);
        const RunResult run = Execute(ChildCommand(L"exit 0 " + Hex("done\n")));
        EXPECT_TRUE(run.result.Started());
        EXPECT_FALSE(run.result.ExitKnown());
        EXPECT_EQ(run.result.exitError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(run.output, L"done\n");
    }
}

TEST(Shell, ChildsInputEndsAtOnce) {
    kavrel::Shell shell;
    bool hung = false;
    const RunResult run =
        ExecuteOrRescue(ChildCommand(L"stdin"), shell, std::chrono::seconds(30), hung, [&] { shell.Terminate(); });
    EXPECT_FALSE(hung) << "the child waited on an input the runner held open";
    EXPECT_EQ(run.output, L"eof\n");
    EXPECT_EQ(run.result.exitCode, 0u);
}

TEST(Shell, ChildInheritsOnlyItsOwnPipeEnds) {
    // The pipe is inheritable on purpose, and the value of its write end, sent as hex, tells the
    // helper which handle to look for.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
    // Code elsewhere in the program may hold an inheritable handle while a job starts.
    wchar_t value[32];
    std::swprintf(value, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(write)));
    const RunResult run = Execute(ChildCommand(L"handle " + std::wstring(value)));
    // Any bytes the helper wrote through an inherited copy would still sit in the pipe after this
    // close, and leaked counts them.
    CloseHandle(write);
    DWORD leaked = 0;
    PeekNamedPipe(read, nullptr, 0, nullptr, &leaked, nullptr);
    CloseHandle(read);
    EXPECT_EQ(run.output, L"not inherited\n");
    EXPECT_EQ(leaked, 0u);
}

// Whether the process has ended within `milliseconds`; one that is gone altogether has.
bool EndsWithin(DWORD id, DWORD milliseconds) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::wstring WithoutChatter(std::wstring text) {
    const std::wstring line = L"chatter\n";
    // Searches again from the same position, since erase moves the text that followed into it.
    for (size_t at = text.find(line); at != std::wstring::npos; at = text.find(line, at))
        text.erase(at, line.size());
    return text;
}

TEST(Shell, LastReadEndsWhenDescendantsHoldThePipe) {
    struct Case {
        const char* name;
        bool containInJob;
        const wchar_t* descendant; // runner_child's mode for it: sleep stays silent, chatter writes on
    };
    const Case cases[] = {
        {"silent, in a job", true, L"sleep"},
        {"silent, outside a job", false, L"sleep"},
        {"chatty, in a job", true, L"chatter"},
        {"chatty, outside a job", false, L"chatter"},
    };
    // More than the pipe holds, so some of it is still in the pipe when the child exits.
    const unsigned long long total = 3ull * 1024 * 1024;
    const std::wstring pidFile = TempFile(L"ombrivox-runner-orphan.txt");
    // Reads the descendant's id that the helper writes to pidFile; it gives 0 when the file is
    // missing or empty.
    const auto grandchild = [&] {
        DWORD id = 0;
        std::ifstream(pidFile.c_str()) >> id;
        return id;
    };
    // A lambda per case, so a failed assertion ends that case only.
    const auto check = [&](const Case& c) {
        // Removed first so that an id left over from an earlier case is never read.
        DeleteFileW(pidFile.c_str());
        kavrel::Shell shell;
        shell.containInJob = c.containInJob;
        bool hung = false;
        const std::wstring command =
            ChildCommand(L"orphan " + std::wstring(c.descendant) + L" \"" + pidFile + L"\" " + std::to_wstring(total));
        // The drain time with a generous margin: a bound against hanging, not a speed check.
        const RunResult run =
            ExecuteOrRescue(command, shell, std::chrono::seconds(5), hung, [&] { EndProcess(grandchild()); });
        // The rescue ends the descendant to free the pipe; the id is read again here for the
        // checks that follow.
        const DWORD descendant = grandchild();
        // Inside a job the descendant must end within five seconds of the run; outside one it is
        // polled with 0 ms and must still be running.
        const bool ended = EndsWithin(descendant, c.containInJob ? 5000 : 0);
        // Ended in every case so that no descendant outlives the test.
        EndProcess(descendant);
        DeleteFileW(pidFile.c_str());
        EXPECT_FALSE(hung) << "the last read waited on a descendant that kept the pipe open";
        ASSERT_NE(descendant, 0u);
        EXPECT_EQ(ended, c.containInJob) << "the job takes the descendant; outside one it runs on, as this case needs";
        EXPECT_EQ(run.result.exitCode, 0u);
        ASSERT_GE(run.reports.size(), 2u);
        EXPECT_EQ(run.Texts()[run.reports.size() - 2], L"100");
        EXPECT_EQ(run.Texts().back(), L"OK");
        // The chatty descendant's lines mix with the child's own output, so they are removed
        // before the child's first line and its numbered lines are compared.
        const std::wstring own = WithoutChatter(run.output);
        const std::wstring first = L"grandchild=" + std::to_wstring(descendant) + L"\n";
        ASSERT_EQ(own.compare(0, first.size(), first), 0) << "what the child wrote is kept";
        ExpectNumberedLines(own.substr(first.size()), total);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

} // namespace
