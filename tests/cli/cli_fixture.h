// The real ombrivox-cli.exe, started as a user would start it, with the stand-in launcher at the default place.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/text.h"
#include "job/launcher.h"
#include "job/launcher_location.h"
#include "settings/registry.h"
#include "support/files_and_processes.h"
#include "support/stand_in.h"
#include "support/test_folder.h"

inline const std::wstring kCli = WindowsPath(OMBRIVOX_CLI);

// Reads a pipe to its end on a thread of its own, so that neither of the child's two outputs can block it.
class PipeReader {
public:
    // The thread starts in the initializer list, so pipe, mutex and text must stay declared before
    // reader: members are built in declaration order, and the thread must not touch them before
    // they exist. The loop ends when ReadFile fails, as it does for a pipe once every write end is
    // closed, or when it returns zero bytes.
    explicit PipeReader(HANDLE readEnd)
        : pipe(readEnd), reader([this] {
              char buffer[4096];
              DWORD count = 0;
              while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
                  std::lock_guard<std::mutex> lock(mutex);
                  text.append(buffer, count);
              }
          }) {}
    // Joins only if Finish has not done so already. The join returns only once every holder of the
    // write end has let go of it, so a child that is still running must be ended first.
    ~PipeReader() {
        if (reader.joinable())
            reader.join();
        CloseHandle(pipe);
    }
    // A copy taken under the lock while the thread may still append, for watching progress during
    // a run.
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }
    // Waits for the end of the pipe, then returns all of it. Reading text without the lock is
    // sound only because the join has already ended the writer. Call it at most once, since a
    // thread can be joined only once.
    std::string Finish() {
        reader.join();
        return text;
    }

private:
    HANDLE pipe;
    std::mutex mutex;
    std::string text;
    std::thread reader;
};

// The pipe is created inheritable as a whole, and then the read end is made non-inheritable again,
// so only the write end passes to the child. readEnd is an output parameter.
inline HANDLE InheritableWriteEnd(HANDLE& readEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    return writeEnd;
}

// One started ombrivox-cli.exe with both outputs captured.
class CliProcess {
public:
    // Quotes the program and each argument so that paths with spaces arrive whole. Example:
    // {L"--bits", L"24"} gives "\"...\\ombrivox-cli.exe\" \"--bits\" \"24\"".
    CliProcess(const std::vector<std::wstring>& arguments, DWORD flags = CREATE_NO_WINDOW,
               const std::wstring& currentFolder = {}, const std::wstring& program = kCli) {
        std::wstring command = L"\"" + program + L"\"";
        for (const std::wstring& argument : arguments)
            command += L" \"" + argument + L"\"";
        HANDLE outRead = nullptr;
        HANDLE errRead = nullptr;
        HANDLE outWrite = InheritableWriteEnd(outRead);
        HANDLE errWrite = InheritableWriteEnd(errRead);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Only the two output handles are set; standard input stays null.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        startup.hStdInput = nullptr;
        // CreateProcessW may write into the command buffer, hence command.data() on a local
        // string. Passing TRUE for handle inheritance is what hands the two write ends over. An
        // empty currentFolder lets the child start in this process's folder.
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                 currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &process);
        // The parent's copies of the write ends are closed at once, because the readers see the
        // end of their pipes only when no write end is left open; keeping them would make Finish
        // wait forever. This also runs when the start failed, which lets both readers end straight
        // away.
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        out = std::make_unique<PipeReader>(outRead);
        err = std::make_unique<PipeReader>(errRead);
    }
    // Runs before the members are destroyed. A child that is still running is therefore ended with
    // code 99 before the PipeReader destructors join, and its end closes the write ends so those
    // joins can return.
    ~CliProcess() {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }

    // Waits for the end; the exit code, or -1 when it did not end in time.
    int Wait(DWORD milliseconds = 120000) {
        // On a timeout the outputs are not collected: stdoutText and stderrText stay empty, and
        // the readers are joined only by the destructor after it ends the child.
        if (!started || WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // Joining after the process has ended collects everything it wrote, since its end closed
        // the last write ends.
        stdoutText = out->Finish();
        stderrText = err->Finish();
        return static_cast<int>(code);
    }

    // Public so that tests can check the start, read the live standard error through err->Text()
    // and pass process.dwProcessId to console calls.
    bool started = false;
    PROCESS_INFORMATION process{};
    std::unique_ptr<PipeReader> out;
    std::unique_ptr<PipeReader> err;
    std::string stdoutText;
    std::string stderrText;
};

class CliTest : public testing::Test {
protected:
    // Runs once for the whole suite, before any of its tests.
    static void SetUpTestSuite() { InstallStandInAtDefaultPlace(); }

    // Each test starts from reset launcher settings and a new folder with this prefix. TearDown
    // resets again, so a test that moves the launcher or writes the registry does not carry over
    // into the next one.
    void SetUp() override {
        ResetLauncherAndSettings();
        folder = FreshTestFolder(L"ombrivox-cli-");
    }

    void TearDown() override {
        ResetLauncherAndSettings();
        RemoveTree(folder);
    }

    // Example: In(L"a.ac3") gives folder + L"\\a.ac3".
    std::wstring In(const std::wstring& name) const { return folder + L"\\" + name; }
    void CopyIn(const std::wstring& from, const std::wstring& name) const {
        // Overwrites an existing target, because bFailIfExists is FALSE. A failure ends only this
        // helper, not the calling test, but the test is still marked failed.
        ASSERT_TRUE(CopyFileW(from.c_str(), In(name).c_str(), FALSE)) << ToUtf8(from);
    }

    std::wstring folder;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads `text` as one JSON document with nothing but white space after it; the error, or empty.
inline std::string ParseWhole(picojson::value& root, const std::string& text) {
    std::string error;
    // The iterator form returns where parsing stopped, which is what lets the rest of the text be
    // checked. Example: "{}\n" returns empty, while "{} x" returns "more after the JSON:  x".
    const auto end = picojson::parse(root, text.begin(), text.end(), &error);
    if (!error.empty())
        return error;
    if (std::any_of(end, text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }))
        return "more after the JSON: " + std::string(end, text.end());
    return {};
}

// The summary row of one input: the line that starts with its path.
inline std::string RowOf(const std::string& table, const std::wstring& input) {
    // The trailing space keeps a path from matching a longer one that begins with it, such as
    // a.ac3 against a.ac3.bak.
    const std::string start = ToUtf8(input) + " ";
    for (size_t at = 0; at < table.size();) {
        // On the last line end is npos, and substr then takes the rest of the table.
        const size_t end = table.find('\n', at);
        const std::string line = table.substr(at, end - at);
        if (line.rfind(start, 0) == 0)
            return line;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}
