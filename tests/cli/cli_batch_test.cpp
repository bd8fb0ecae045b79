// Batches of the real ombrivox-cli.exe: files decoded at once, inputs that would overwrite each other, a batch
// picked up where it stopped, and a look at files before decoding.
#include <windows.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "framework/paths.h"
#include "framework/system_error.h"
#include "support/pcm.h"

namespace {

picojson::array FilesOf(const std::string& json) {
    picojson::value root;
    const std::string error = picojson::parse(root, json);
    EXPECT_EQ(error, "") << json;
    if (!error.empty() || !root.contains("files"))
        return {};
    return root.get("files").get<picojson::array>();
}

std::vector<std::string> Field(const picojson::array& files, const char* name) {
    std::vector<std::string> values;
    for (const picojson::value& file : files)
        values.push_back(file.get(name).is<std::string>() ? file.get(name).get<std::string>() : "");
    return values;
}

// Every file of a folder with its bytes, so two runs' outputs compare as a whole; reports differ in their times and
// paths, so only their presence counts.
std::map<std::wstring, std::string> Outputs(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    for (const std::wstring& name : FileNames(folder)) {
        const bool report = name.size() > 12 && (name.substr(name.size() - 12) == L".report.json" ||
                                                 name.substr(name.size() - 12) == L".report.html");
        files[name] = report ? "report" : ReadAll(folder + L"\\" + name);
    }
    return files;
}

// Last-write times of the outputs: a file the launcher wrote again has a new one.
std::map<std::wstring, std::string> WriteTimes(const std::wstring& folder) {
    std::map<std::wstring, std::string> times;
    for (const std::wstring& name : FileNames(folder)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data);
        times[name] = std::to_string(data.ftLastWriteTime.dwHighDateTime) + "." +
                      std::to_string(data.ftLastWriteTime.dwLowDateTime);
    }
    return times;
}

// The most launchers seen running at once while `run` waits for its process.
class LauncherCount {
public:
    LauncherCount()
        : watcher([this] {
              while (!done) {
                  most = std::max(most.load(), ProcessesNamed(L"gst-launch-1.0.exe").size());
                  Sleep(30);
              }
          }) {}
    size_t Stop() {
        done = true;
        watcher.join();
        return most;
    }
    ~LauncherCount() {
        if (watcher.joinable())
            Stop();
    }

private:
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread watcher;
};

class CliBatchTest : public CliTest {};

TEST_F(CliBatchTest, FilesDecodedAtOnceGiveWhatOneAfterAnotherGivesInTheOrderGiven) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-5.1-ac3.mka"), L"b.mka");
    CopyIn(Media(L"flac-stereo.flac"), L"c.ac3");
    CopyIn(Tone(L"tone-2.0.eac3"), L"d.eac3");
    const std::vector<std::wstring> inputs{In(L"a.ac3"), In(L"b.mka"), In(L"c.ac3"), In(L"d.eac3")};

    std::vector<std::wstring> serialArguments{L"--json", L"--out", In(L"serial")};
    serialArguments.insert(serialArguments.end(), inputs.begin(), inputs.end());
    CliProcess serial(serialArguments);
    ASSERT_EQ(serial.Wait(), 1) << serial.stderrText;

    // Paced, the decodes last long enough to be seen overlapping.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    std::vector<std::wstring> parallelArguments{L"--json", L"--jobs", L"2", L"--out", In(L"parallel")};
    parallelArguments.insert(parallelArguments.end(), inputs.begin(), inputs.end());
    LauncherCount launchers;
    CliProcess parallel(parallelArguments);
    ASSERT_EQ(parallel.Wait(), 1) << parallel.stderrText;
    EXPECT_EQ(launchers.Stop(), 2u) << "two launchers at once, never more";

    const picojson::array files = FilesOf(parallel.stdoutText);
    std::vector<std::string> given;
    for (const std::wstring& input : inputs)
        given.push_back(ToUtf8(input));
    EXPECT_EQ(Field(files, "input"), given) << "the order given, whatever order they ended in";
    EXPECT_EQ(Field(files, "status"), (std::vector<std::string>{"succeeded", "succeeded", "failed", "succeeded"}));
    EXPECT_EQ(Field(files, "status"), Field(FilesOf(serial.stdoutText), "status"));
    EXPECT_EQ(Field(files, "message")[2], "Unsupported file format at the moment!");

    const std::map<std::wstring, std::string> serialOutputs = Outputs(In(L"serial"));
    // Each decoded file's channels, its report and its page.
    EXPECT_EQ(serialOutputs.size(), 6u + 2 + 6 + 2 + 2 + 2);
    EXPECT_TRUE(Outputs(In(L"parallel")) == serialOutputs) << "the same files with the same bytes";
    // Redirected, each file's lines carry its number, so interleaved lines still say whose they are.
    EXPECT_TRUE(Contains(parallel.stderrText, "[2/4] " + ToUtf8(In(L"b.mka")) + "\n")) << parallel.stderrText;
    EXPECT_TRUE(Contains(parallel.stderrText, "[4/4] [##############################] 100%\n"));
}

// The launcher prints no percentage for a bare TrueHD stream, nor for one the job took out of its container.
TEST_F(CliBatchTest, TrueHdBarsFillFromTheDurationOmbrivoxKnows) {
    CopyIn(Tone(L"tone-2.0.thd"), L"a.thd");
    CopyIn(Tone(L"tone-2.0-thd.mka"), L"b.mka");
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    CliProcess cli({In(L"a.thd"), In(L"b.mka")});
    ASSERT_EQ(cli.Wait(), 0) << cli.stderrText;
    const auto line = [](int filled, const char* figure) {
        return "[" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(30 - filled), '.') + "]" + figure + "\n";
    };
    // The bare stream's bound, 30 ms, is passed at the first position.
    EXPECT_TRUE(Contains(cli.stderrText, "[1/2] " + line(22, "  75%"))) << cli.stderrText;
    // The container's 2 s are passed step by step. A loaded machine may hold back the launcher's positions for a
    // while, so any step short of the end shows it: without the duration there would be none.
    const bool between = Contains(cli.stderrText, "[2/2] " + line(7, "  25%")) ||
                         Contains(cli.stderrText, "[2/2] " + line(15, "  50%")) ||
                         Contains(cli.stderrText, "[2/2] " + line(22, "  75%"));
    EXPECT_TRUE(between) << cli.stderrText;
    EXPECT_TRUE(Contains(cli.stderrText, ToUtf8(In(L"a.thd")) + ": progress estimated from the file size\n"))
        << cli.stderrText;
    EXPECT_FALSE(Contains(cli.stderrText, "b.mka: progress estimated")) << cli.stderrText;
}

TEST_F(CliBatchTest, InputsThatWouldWriteTheSameFilesAreFoundBeforeAnythingRuns) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"movie.ac3");
    CopyIn(Tone(L"tone-2.0-eac3.mka"), L"movie.mka");
    CopyIn(Tone(L"tone-2.0.eac3"), L"x.eac3");
    CliProcess cli({L"--json", In(L"movie.ac3"), In(L"movie.mka"), In(L"x.eac3"), In(L"X.EAC3"), In(L"*.eac3")});
    ASSERT_EQ(cli.Wait(), 1) << cli.stderrText;

    const picojson::array files = FilesOf(cli.stdoutText);
    EXPECT_EQ(Field(files, "status"),
              (std::vector<std::string>{"succeeded", "failed", "succeeded", "skipped", "skipped"}));
    const std::vector<std::string> messages = Field(files, "message");
    EXPECT_EQ(messages[1], "Would write the same files as " + ToUtf8(In(L"movie.ac3")) + " (" + ToUtf8(In(L"movie")) +
                               ".*); give it another --out folder.");
    EXPECT_EQ(messages[3], "The same file as " + ToUtf8(In(L"x.eac3")) + ", which is decoded once.");
    EXPECT_EQ(messages[4], messages[3]) << "a pattern matching a name given already";
    EXPECT_EQ(Field(files, "input")[4], ToUtf8(In(L"x.eac3")));
    // The first movie's six channels stand, untouched by the second's two.
    const Pcm centre = ReadPcm(In(L"movie.03_C.wav"));
    ASSERT_EQ(centre.channels.size(), 1u);
    EXPECT_EQ(DominantTone(centre.channels[0], centre.sampleRate), 700);
    EXPECT_EQ(DominantTone(ReadPcm(In(L"movie.02_R.wav")).channels.at(0), 48000), 500);
}

// Two inputs of one stem in one folder write the same files however the folder is spelled: the folder is known by
// its identity on the volume, not by its name.
TEST_F(CliBatchTest, AFolderReachedByAnotherSpellingIsTheSameFolder) {
    const std::wstring rips = In(L"Rips folder");
    ASSERT_TRUE(CreateDirectoryW(rips.c_str(), nullptr));
    CopyIn(Tone(L"tone-5.1.ac3"), L"Rips folder\\movie.ac3");
    CopyIn(Tone(L"tone-2.0.thd"), L"Rips folder\\movie.thd");
    std::wstring shortName(MAX_PATH, L'\0');
    shortName.resize(GetShortPathNameW(rips.c_str(), shortName.data(), MAX_PATH));
    ASSERT_NE(shortName, L"") << GetLastError();
    ASSERT_NE(shortName, rips) << "the folder has no short name of its own";
    std::vector<std::pair<std::string, std::wstring>> spellings{
        {"another case", In(L"RIPS FOLDER")},
        {"the long-path form", L"\\\\?\\" + rips},
        {"the short name", shortName},
    };
    // Wine makes a link that Windows follows, but not one its own file access follows: there it is left out.
    const std::wstring link = In(L"Link to rips");
    if (CreateSymbolicLinkW(link.c_str(), rips.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        GetFileAttributesW((link + L"\\movie.thd").c_str()) != INVALID_FILE_ATTRIBUTES)
        spellings.emplace_back("a symbolic link", link);
    else
        std::printf("no symbolic link that reaches the file here: that spelling is not tried\n");
    for (const auto& [what, spelling] : spellings) {
        SCOPED_TRACE(what);
        CliProcess cli({L"--json", rips + L"\\movie.ac3", spelling + L"\\movie.thd"});
        ASSERT_EQ(cli.Wait(), 1) << cli.stderrText;
        const picojson::array files = FilesOf(cli.stdoutText);
        EXPECT_EQ(Field(files, "status"), (std::vector<std::string>{"succeeded", "failed"}));
        EXPECT_TRUE(Contains(Field(files, "message")[1], "Would write the same files as "))
            << Field(files, "message")[1];
    }
    // The first movie's six channels stand, never overwritten by the second's two.
    EXPECT_EQ(DominantTone(ReadPcm(rips + L"\\movie.03_C.wav").channels.at(0), 48000), 700);
    RemoveDirectoryW(link.c_str());

    // A folder with a drive letter of its own (tests/support/tiny-drive maps T:\together as S:).
    if (GetFileAttributesW(L"S:\\") == INVALID_FILE_ATTRIBUTES) {
        std::printf("no drive S: here: a drive letter for a folder is not tried\n");
        return;
    }
    // Known as one folder only by the volume's identity, which a volume with the serial 0 does not give (Wine's
    // tmpfs drives, some network drives): there files are told apart by their paths.
    if (!kavrel::IdentityOf(L"T:\\")) {
        std::printf("drive T: gives its files no identity (volume serial 0): a drive letter is not tried\n");
        return;
    }
    const std::wstring together = L"T:\\together";
    CreateDirectoryW(together.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Tone(L"tone-5.1.ac3").c_str(), (together + L"\\movie.ac3").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Tone(L"tone-2.0.thd").c_str(), L"S:\\movie.thd", FALSE));
    // The same file through the other letter is one file as well.
    CliProcess drive({L"--json", L"--bits", L"16", together + L"\\movie.ac3", L"S:\\movie.thd", L"S:\\movie.ac3"});
    EXPECT_EQ(drive.Wait(), 1) << drive.stderrText;
    const picojson::array files = FilesOf(drive.stdoutText);
    EXPECT_EQ(Field(files, "status"), (std::vector<std::string>{"succeeded", "failed", "skipped"})) << drive.stdoutText;
    RemoveTree(together);
}

TEST_F(CliBatchTest, AFileNamedAgainInAnySpellingIsDecodedOnceWithoutFailingTheBatch) {
    CopyIn(Tone(L"tone-2.0.eac3"), L"a long name.eac3");
    const std::wstring path = In(L"a long name.eac3");
    std::wstring shortPath(MAX_PATH, L'\0');
    shortPath.resize(GetShortPathNameW(path.c_str(), shortPath.data(), MAX_PATH));
    ASSERT_FALSE(shortPath.empty()) << GetLastError();
    const std::vector<std::wstring> spellings{L"a long name.eac3", path, L"\\\\?\\" + path, L".\\A LONG NAME.EAC3",
                                              shortPath};
    std::vector<std::wstring> arguments{L"--json"};
    arguments.insert(arguments.end(), spellings.begin(), spellings.end());
    arguments.push_back(L"*.eac3");
    CliProcess cli(arguments, CREATE_NO_WINDOW, folder);
    ASSERT_EQ(cli.Wait(), 0) << cli.stdoutText << cli.stderrText;

    const picojson::array files = FilesOf(cli.stdoutText);
    EXPECT_EQ(Field(files, "status"),
              (std::vector<std::string>{"succeeded", "skipped", "skipped", "skipped", "skipped", "skipped"}));
    for (size_t i = 1; i < files.size(); ++i)
        EXPECT_EQ(Field(files, "message")[i], "The same file as a long name.eac3, which is decoded once.") << i;
    EXPECT_TRUE(
        Contains(cli.stderrText, "a long name.eac3: The same file as a long name.eac3, which is decoded once.\n"))
        << cli.stderrText;

    CliProcess table({path, path});
    ASSERT_EQ(table.Wait(), 0) << table.stdoutText << table.stderrText;
    EXPECT_TRUE(Contains(table.stdoutText, "  skipped    -       -     -      The same file as " + ToUtf8(path)))
        << table.stdoutText;
    EXPECT_TRUE(Contains(table.stdoutText, "1 succeeded, 0 failed, 1 skipped\n")) << table.stdoutText;
}

TEST_F(CliBatchTest, AWildcardRunAgainLeavesOutWhatTheFirstRunWroteForItsMatches) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"ep1.ac3");
    CopyIn(Tone(L"tone-2.0-eac3.mka"), L"ep2.mka");
    CliProcess first({L"--skip-done", L"*"}, CREATE_NO_WINDOW, folder);
    ASSERT_EQ(first.Wait(), 0) << first.stdoutText << first.stderrText;
    EXPECT_FALSE(Contains(first.stderrText, "left out")) << first.stderrText;
    EXPECT_TRUE(Exists(In(L"ep1.report.html")) && Exists(In(L"ep2.report.html")));
    // What a run cut off leaves is the program's own file too; a copy of an input is not.
    const HANDLE file =
        CreateFileW(In(L"ep2.extracted-1.eac3").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    CopyIn(Tone(L"tone-2.0.eac3"), L"ep1.ac3.eac3");
    const auto leftOut = [](int count) {
        return "ombrivox-cli: *: left out " + std::to_string(count) +
               " files that Ombrivox wrote for the inputs it matches.\n";
    };

    CliProcess again({L"--skip-done", L"--json", L"*"}, CREATE_NO_WINDOW, folder);
    ASSERT_EQ(again.Wait(), 0) << again.stdoutText << again.stderrText;
    EXPECT_TRUE(Contains(again.stderrText, leftOut(13))) << again.stderrText;
    const picojson::array files = FilesOf(again.stdoutText);
    EXPECT_EQ(Field(files, "input"), (std::vector<std::string>{"ep1.ac3", "ep1.ac3.eac3", "ep2.mka"}));
    EXPECT_EQ(Field(files, "status"), (std::vector<std::string>{"skipped", "succeeded", "skipped"}));

    // The new input's own four files are left out as well.
    CliProcess probe({L"--probe", L"*"}, CREATE_NO_WINDOW, folder);
    ASSERT_EQ(probe.Wait(), 0) << probe.stdoutText << probe.stderrText;
    EXPECT_TRUE(Contains(probe.stderrText, leftOut(17))) << probe.stderrText;

    // Named without a wildcard, a file is taken as given.
    CliProcess named({L"--probe", L"ep1.report.json", L"ep*.wav"}, CREATE_NO_WINDOW, folder);
    EXPECT_EQ(named.Wait(), 1);
    EXPECT_TRUE(Contains(named.stdoutText, "ep1.report.json\n  refused ")) << named.stdoutText;
    EXPECT_TRUE(Contains(named.stdoutText, "ep1.01_L.wav\n  refused ")) << "no input of its own among its matches";
    EXPECT_FALSE(Contains(named.stderrText, "left out")) << named.stderrText;
}

TEST_F(CliBatchTest, SkipDoneDoesOnlyWhatIsLeft) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-2.0.eac3"), L"b.eac3");
    CopyIn(Tone(L"tone-2.0.thd"), L"c.thd");
    const std::wstring out = In(L"out");
    const std::vector<std::wstring> command{L"--skip-done", L"--json",     L"--out",    out,
                                            In(L"a.ac3"),   In(L"b.eac3"), In(L"c.thd")};

    // Cut off as a power cut would: the process ends while the second file decodes.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    {
        CliProcess cut(command);
        const ULONGLONG start = GetTickCount64();
        while (!Contains(cut.err->Text(), "[2/3] ") && GetTickCount64() - start < 60000)
            Sleep(20);
        ASSERT_TRUE(Contains(cut.err->Text(), "[2/3] ")) << cut.err->Text();
        // Cut once the second file's launcher writes: on a loaded machine it may take a while to start.
        while (!Exists(out + L"\\b.01_L.wav") && GetTickCount64() - start < 60000)
            Sleep(20);
        TerminateProcess(cut.process.hProcess, 1);
        ASSERT_EQ(cut.Wait(), 1);
        for (int i = 0; i < 200 && !ProcessesNamed(L"gst-launch-1.0.exe").empty(); ++i)
            Sleep(50);
    }
    ASSERT_TRUE(Exists(out + L"\\a.report.json"));
    ASSERT_TRUE(Exists(out + L"\\b.01_L.wav")) << "the second file was under way";
    ASSERT_FALSE(Exists(out + L"\\b.report.json"));
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);

    const struct {
        const char* name;
        void (*change)(const std::wstring& folder);
        std::vector<std::string> statuses;
    } runs[] = {
        {"after the cut, the rest", [](const std::wstring&) {}, {"skipped", "succeeded", "succeeded"}},
        {"after a whole batch, nothing", [](const std::wstring&) {}, {"skipped", "skipped", "skipped"}},
        {"after an input changed, that one",
         [](const std::wstring& inputs) {
             const HANDLE file = CreateFileW((inputs + L"\\b.eac3").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
             FILETIME now{};
             GetSystemTimeAsFileTime(&now);
             SetFileTime(file, nullptr, nullptr, &now);
             CloseHandle(file);
         },
         {"skipped", "succeeded", "skipped"}},
        {"after an output was cut short, that one",
         [](const std::wstring& inputs) {
             const HANDLE file = CreateFileW((inputs + L"\\out\\c.02_R.wav").c_str(), GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
             SetFilePointer(file, 4096, nullptr, FILE_BEGIN);
             SetEndOfFile(file);
             CloseHandle(file);
         },
         {"skipped", "skipped", "succeeded"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        run.change(folder);
        const std::map<std::wstring, std::string> before = WriteTimes(out);
        CliProcess cli(command);
        ASSERT_EQ(cli.Wait(), 0) << cli.stderrText;
        const picojson::array files = FilesOf(cli.stdoutText);
        EXPECT_EQ(Field(files, "status"), run.statuses);
        const std::map<std::wstring, std::string> after = WriteTimes(out);
        const wchar_t* const names[] = {L"a.01_L.wav", L"b.01_L.wav", L"c.01_L.wav"};
        for (size_t i = 0; i < 3; ++i) {
            const bool rewritten = before.count(names[i]) == 0 || before.at(names[i]) != after.at(names[i]);
            EXPECT_EQ(rewritten, run.statuses[i] == "succeeded") << ToUtf8(names[i]);
        }
        EXPECT_EQ(files.at(0).get("report").get<std::string>(), ToUtf8(out + L"\\a.report.json"));
    }
}

// A rerun with other settings that fails once its launcher has rewritten the outputs, at their old sizes, leaves no
// report behind to vouch for them: --skip-done decodes the file again.
TEST_F(CliBatchTest, SkipDoneAfterAFailedRerunWithOtherSettingsDecodesAgain) {
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    CliProcess first({In(L"a.eac3")});
    ASSERT_EQ(first.Wait(), 0) << first.stderrText;
    ASSERT_TRUE(Exists(In(L"a.report.json")));

    // A launcher that writes the same files again, then fails.
    const std::wstring fake = In(L"fake");
    CreateDirectoryW(fake.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kRunnerChild.c_str(), (fake + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    std::wstring script = L"grow:1,0";
    for (const wchar_t* name : {L"a.01_L.wav", L"a.02_R.wav"}) {
        ASSERT_TRUE(CopyFileW(In(name).c_str(), (fake + L"\\" + name).c_str(), FALSE));
        script += L"," + fake + L"\\" + name + L"," + In(name);
    }
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", (script + L" exit:1").c_str());
    CliProcess rerun({L"--drc", L"--launcher", fake, In(L"a.eac3")});
    EXPECT_EQ(rerun.Wait(), 1) << rerun.stderrText;
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", nullptr);
    EXPECT_FALSE(Exists(In(L"a.report.json"))) << "the first run's report was left beside the rerun's files";

    CliProcess resumed({L"--skip-done", L"--json", In(L"a.eac3")});
    ASSERT_EQ(resumed.Wait(), 0) << resumed.stderrText;
    EXPECT_EQ(Field(FilesOf(resumed.stdoutText), "status"), (std::vector<std::string>{"succeeded"}));
}

TEST_F(CliBatchTest, FilesDecodedAtOnceOnOneDriveAreCheckedForSpaceTogether) {
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(L"T:\\", &available, &total, nullptr) || total.QuadPart > 4u << 20)
        GTEST_SKIP() << "no 2 MB drive T: (tests/support/tiny-drive maps one when run as root)";
    // Six channels of 2 s at 16 bits take 1.1 MB: either file fits alone, both together do not.
    ASSERT_GT(available.QuadPart, 1300u << 10);
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-5.1.ac3"), L"b.ac3");
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    const std::wstring out = L"T:\\together";
    CliProcess cli({L"--json", L"--jobs", L"2", L"--bits", L"16", L"--out", out, In(L"a.ac3"), In(L"b.ac3")});
    EXPECT_EQ(cli.Wait(), 1) << cli.stderrText;
    std::vector<std::string> statuses = Field(FilesOf(cli.stdoutText), "status");
    const std::vector<std::string> messages = Field(FilesOf(cli.stdoutText), "message");
    const size_t refused = statuses.at(0) == "failed" ? 0 : 1;
    EXPECT_EQ(messages.at(refused).rfind("Not enough free space for the output.\nNeeded: about 1.1 MB", 0), 0u)
        << messages.at(refused);
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"failed", "succeeded"})) << "refused before its launcher wrote";
    RemoveTree(out);

    // Known as one folder only by the volume's identity, which a volume with the serial 0 does not give (Wine's
    // tmpfs drives, some network drives): there files are told apart by their paths.
    if (!kavrel::IdentityOf(L"T:\\")) {
        std::printf("drive T: gives its files no identity (volume serial 0): a drive letter is not tried\n");
        return;
    }
    // Outputs beside their inputs, one of them reached through a drive letter of its own: still one volume.
    ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Tone(L"tone-5.1.ac3").c_str(), (out + L"\\a.ac3").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Tone(L"tone-5.1.ac3").c_str(), (out + L"\\b.ac3").c_str(), FALSE));
    ASSERT_NE(GetFileAttributesW(L"S:\\b.ac3"), INVALID_FILE_ATTRIBUTES) << "S: is T:\\together";
    CliProcess apart({L"--json", L"--jobs", L"2", L"--bits", L"16", out + L"\\a.ac3", L"S:\\b.ac3"});
    EXPECT_EQ(apart.Wait(), 1) << apart.stderrText;
    statuses = Field(FilesOf(apart.stdoutText), "status");
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::string>{"failed", "succeeded"})) << apart.stdoutText;
    EXPECT_TRUE(Contains(apart.stdoutText, "Not enough free space for the output.")) << apart.stdoutText;
    RemoveTree(out);
}

TEST_F(CliBatchTest, ProbeShowsWhatTheWindowWouldWithoutALauncher) {
    ASSERT_TRUE(MoveFileExW(kDefaultLauncher.c_str(), kHiddenLauncher.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(CreateDirectoryW(In(L"folder.ac3").c_str(), nullptr));
    CliProcess cli({L"--probe", L"--json", Tone(L"tone-5.1.ac3"), Media(L"truehd-atmos.thd"), Tone(L"tone-2.0-thd.mka"),
                    Media(L"flac-stereo.flac"), In(L"missing.ac3"), In(L"folder.ac3")});
    ASSERT_EQ(cli.Wait(), 1) << "three of the files would be refused: " << cli.stderrText;
    const picojson::array files = FilesOf(cli.stdoutText);
    ASSERT_EQ(files.size(), 6u);

    const picojson::value& ac3 = files[0];
    EXPECT_EQ(ac3.get("kind").get<std::string>(), "AC-3 / E-AC-3");
    EXPECT_EQ(ac3.get("channels").get<double>(), 6);
    EXPECT_EQ(ac3.get("channel_layout").get<std::string>(), "5.1(side)");
    EXPECT_NEAR(ac3.get("duration_seconds").get<double>(), 2.0, 0.05);
    std::string layouts;
    for (const picojson::value& label : ac3.get("layouts").get<picojson::array>())
        layouts += label.get<std::string>() + " ";
    EXPECT_EQ(layouts, "2.0 2.1 3.0 3.1 4.0 4.1 5.0 5.1 ");
    EXPECT_EQ(ac3.get("preselected").get<std::string>(), "5.1");
    EXPECT_EQ(ac3.get("rows").get<picojson::array>().size(), 6u);

    EXPECT_EQ(files[1].get("kind").get<std::string>(), "TrueHD Atmos");
    EXPECT_EQ(files[1].get("presentation").get<std::string>(), "16");
    EXPECT_EQ(files[1].get("preselected").get<std::string>(), "7.1.4");
    EXPECT_EQ(files[2].get("kind").get<std::string>(), "TrueHD") << "a stream in a container";
    EXPECT_EQ(files[2].get("presentation").get<std::string>(), "2");
    EXPECT_EQ(files[3].get("refusal").get<std::string>(), "Unsupported file format at the moment!");
    // The box's text, then the system's reason.
    EXPECT_EQ(files[4].get("refusal").get<std::string>(),
              "Cannot open input file! " + ToUtf8(kavrel::SystemErrorText(ERROR_FILE_NOT_FOUND, In(L"missing.ac3"))));
    EXPECT_EQ(files[5].get("refusal").get<std::string>(),
              "Cannot open input file! \"folder.ac3\" is a folder, not a file.");
    EXPECT_FALSE(Contains(cli.stderrText, "gst-launch")) << cli.stderrText;

    CliProcess text({L"--probe", Tone(L"tone-5.1.ac3")});
    ASSERT_EQ(text.Wait(), 0) << text.stderrText;
    EXPECT_TRUE(Contains(text.stdoutText, ToUtf8(Tone(L"tone-5.1.ac3")) +
                                              "\n  kind         AC-3 / E-AC-3\n  channels     6 (5.1(side))\n"))
        << text.stdoutText;
    EXPECT_TRUE(Contains(text.stdoutText, "  preselected  5.1 - L, R, C, LFE, Ls, Rs\n")) << text.stdoutText;
}

} // namespace
