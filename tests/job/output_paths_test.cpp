// Whole jobs whose input and outputs live at awkward paths or on awkward drives: each works, or ends in a box that
// says why, and an RF64 file is either the launcher's with its mask patched or exactly as the launcher left it.
#include "job/job_fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include <picojson.h>

#include "framework/paths.h"
#include "job/output_names.h"
#include "wav/rf64_header.h"

namespace {

void RemoveLongTree(const std::wstring& folder) {
    RemoveTree(kavrel::LongPathForm(folder));
}

std::string ReadLong(const std::wstring& path) {
    return ReadAll(kavrel::LongPathForm(path));
}

// Written: every output and the report. LauncherError: the launcher's own error. Refused: OK starts nothing.
enum class Expect { Written, LauncherError, Refused };

struct PathCase {
    const char* name;
    // The input's folder below the temporary folder; the drive cases keep it in the test's folder.
    const wchar_t* inputFolder;
    const wchar_t* inputName;
    // The output's folder, or nothing when it is the input's; nothing returned: the drive is missing in this run.
    std::function<std::optional<std::wstring>()> outputFolder;
    const wchar_t* base; // the output base name in its folder, as the page derives it from the input's
    Expect expect;
    bool fillDiskDuringJob = false;
    bool longForm = false; // input and output named in the \\?\ form
    // What is typed into the output box, from the base its files land at; nothing: "<base>.wavs".
    std::function<std::wstring(const std::wstring&)> typed = nullptr;
};

// The output named through a folder that need not exist and back out of it.
std::wstring ThroughParent(const std::wstring& base) {
    const size_t slash = base.rfind(L'\\');
    return base.substr(0, slash) + L"\\x\\..\\." + base.substr(slash) + L".wavs";
}

std::wstring ThroughParentWithSlashes(const std::wstring& base) {
    return WithSlashes(ThroughParent(base));
}

// The input fixture of the kind its name says: a container's name takes the tone inside that container.
std::wstring FixtureFor(const std::wstring& inputName) {
    const bool container = inputName.size() > 4 && inputName.compare(inputName.size() - 4, 4, L".mka") == 0;
    return Tone(container ? L"tone-5.1-ac3.mka" : L"tone-5.1.ac3");
}

const std::wstring kSixChannels[] = {L"01_L", L"02_R", L"03_C", L"04_LFE", L"05_Ls", L"06_Rs"};

// A drive letter the test run maps (tests/support/tiny-drive), or nothing when this run has none.
std::function<std::optional<std::wstring>()> OnMappedDrive(const wchar_t* root, const wchar_t* folder,
                                                           uint64_t atMostBytes) {
    return [=]() -> std::optional<std::wstring> {
        ULARGE_INTEGER available{}, total{};
        if (!GetDiskFreeSpaceExW(root, &available, &total, nullptr) || total.QuadPart > atMostBytes)
            return std::nullopt;
        return std::wstring(root) + folder;
    };
}

// Writes zeros to `file` until its drive is full.
void FillDrive(const std::wstring& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string block(4096, '\0');
    DWORD written = 0;
    while (WriteFile(handle, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written)
        ;
    CloseHandle(handle);
}

// `folder` in the temporary folder, reached through the administrative share of its drive.
std::function<std::optional<std::wstring>()> OnLocalShare(const wchar_t* folder) {
    return [=]() -> std::optional<std::wstring> {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::optional<std::wstring> share = OnAdministrativeShare(temp);
        if (!share)
            return std::nullopt;
        return *share + folder;
    };
}

// When a file was last written, or 0 when there is no such file.
uint64_t LastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(kavrel::LongPathForm(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

std::wstring Repeat(wchar_t c, size_t count) {
    return std::wstring(count, c);
}

TEST_F(DecodeJobTest, EachPathWorksOrIsRefusedWithoutAHalfPatchedFile) {
    const std::wstring longFolder = L"\\" + Repeat(L'd', 120) + L"\\" + Repeat(L'e', 120);
    wchar_t tempBuffer[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempBuffer);
    const std::wstring temp = std::wstring(tempBuffer) + L"ombrivox-paths";
    const std::wstring longUncFolder = L"\\unc" + longFolder;
    const std::wstring longUncShare = L"ombrivox-paths" + longUncFolder;
    const PathCase cases[] = {
        {"Chinese", L"\\输入 文件夹", L"电影.ac3", {}, L"电影", Expect::Written},
        {"emoji", L"\\🎬 films", L"movie 🎵.ac3", {}, L"movie 🎵", Expect::Written},
        {"blanks", L"\\a  b   c", L"my  movie (1).ac3", {}, L"my  movie (1)", Expect::Written},
        {"dots in folders", L"\\v1.2.3\\.hidden.d", L"my.movie.ac3", {}, L"my.movie", Expect::Written},
        {"no extension", L"\\x.y", L"movie", {}, L"movie", Expect::Written},
        {"more than 260 characters", longFolder.c_str(), L"movie.ac3", {}, L"movie", Expect::Written},
        {"\\\\?\\ form", L"\\long form", L"movie.ac3", {}, L"movie", Expect::Written, false, true},
        {"UNC", L"\\unc", L"movie.ac3", OnLocalShare(L"ombrivox-paths\\unc"), L"movie", Expect::Written},
        {"slashes, a dot in a folder's name, no extension", L"\\rips.v2", L"movie.ac3", nullptr, L"movie",
         Expect::Written, false, false, WithSlashes},
        {"..", L"\\in", L"movie.ac3", nullptr, L"movie", Expect::Written, false, false, ThroughParent},
        {"more than 260 characters with .. and slashes", longFolder.c_str(), L"movie.ac3", nullptr, L"movie",
         Expect::Written, false, false, ThroughParentWithSlashes},
        {"container input, more than 260 characters with ..", longFolder.c_str(), L"movie.mka", nullptr, L"movie",
         Expect::Written, false, false, ThroughParent},
        {"UNC, more than 260 characters with ..", longUncFolder.c_str(), L"movie.ac3",
         OnLocalShare(longUncShare.c_str()), L"movie", Expect::Written, false, false, ThroughParent},
        {"missing output folder", L"\\in", L"movie.ac3", [&] { return std::optional(temp + L"\\not\\made"); }, L"movie",
         Expect::Refused},
        {"character Windows refuses in names", L"\\in", L"movie.ac3", [&] { return std::optional(temp + L"\\in"); },
         L"movie?", Expect::Refused},
        {"device name", L"\\in", L"movie.ac3", [&] { return std::optional(temp + L"\\in"); }, L"CON", Expect::Refused},
        {"read-only drive", L"", L"movie.ac3", OnMappedDrive(L"R:\\", L"out", 16u << 20), L"movie", Expect::Refused},
        {"disk filling up during the job", L"", L"movie.ac3", OnMappedDrive(L"T:\\", L"full", 4u << 20), L"movie",
         Expect::LauncherError, true},
    };
    const std::wstring filler = L"T:\\filler.bin";
    std::vector<std::string> skipped;
    for (const auto& c : cases) {
        const std::wstring inputFolder = *c.inputFolder ? temp + c.inputFolder : folder;
        std::wstring outputFolder = inputFolder;
        if (c.outputFolder) {
            const std::optional<std::wstring> mapped = c.outputFolder();
            if (!mapped) {
                skipped.push_back(c.name);
                continue;
            }
            outputFolder = *mapped;
        }
        for (const bool rf64 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rf64 ? ", RF64" : ", one file per channel"));
            ASSERT_TRUE(kavrel::CreateFolders(inputFolder)) << GetLastError();
            const std::wstring input = inputFolder + L"\\" + c.inputName;
            ASSERT_TRUE(CopyFileW(FixtureFor(c.inputName).c_str(), kavrel::LongPathForm(input).c_str(), FALSE));
            const std::wstring prefix = c.longForm ? L"\\\\?\\" : L"";
            Drop(prefix + input);
            const std::wstring base = prefix + outputFolder + L"\\" + c.base;
            const std::wstring typed = c.typed ? c.typed(base) : base + L".wavs";
            if (c.outputFolder || c.typed)
                SetOutput(typed);
            EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), typed);
            SetBits(16);
            SetChecked(IDC_RF64, rf64);
            if (c.fillDiskDuringJob) {
                ASSERT_TRUE(kavrel::CreateFolders(outputFolder));
                // Paced so that the launcher is still writing when the drive fills, however slowly it started.
                SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.5");
            }
            const std::wstring rf64Path = base + L".rf64.wav";
            // The RF64 file as the launcher left it, read while the result box is up, before the mask is patched.
            std::string launchersFile;
            uint64_t launchersWrite = 0;
            const JobRun run = RunJob(
                [&] {
                    // A fifth of the way in, another program takes every byte still free.
                    const auto rows = Rows(Page().progressList);
                    if (c.fillDiskDuringJob && !Exists(filler) && !rows.empty() && rows[0].progress >= 20)
                        FillDrive(filler);
                },
                IDOK,
                [&](HWND) {
                    launchersFile = ReadLong(rf64Path);
                    launchersWrite = LastWrite(rf64Path);
                });
            SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
            DeleteFileW(filler.c_str());
            ASSERT_EQ(run.boxes.size(), 1u);
            if (c.expect == Expect::Refused) {
                EXPECT_FALSE(run.started);
                EXPECT_EQ(run.boxes[0].caption, L"ERROR!");
                const std::wstring& text = run.boxes[0].text;
                if (std::wstring(c.base) == L"CON") {
                    EXPECT_EQ(text, L"\"CON\" is the name of a device on Windows, not of a file: choose another "
                                    L"output name.");
                } else {
                    // Before the launcher, with the system's reason after the folder.
                    const std::wstring refusal = L"Cannot write the output files \"" + std::wstring(c.base) +
                                                 L".*\" in \"" + outputFolder + L"\": ";
                    EXPECT_EQ(text.rfind(refusal, 0), 0u) << ToUtf8(text);
                    EXPECT_GT(text.size(), refusal.size() + 4) << ToUtf8(text);
                }
                EXPECT_TRUE(Enabled(IDC_OK));
                std::vector<std::wstring> names = FileNames(outputFolder);
                names.erase(std::remove(names.begin(), names.end(), c.inputName), names.end());
                EXPECT_TRUE(names.empty()) << "nothing written";
                RemoveLongTree(temp);
                continue;
            }
            ASSERT_TRUE(run.started) << ToUtf8(run.boxes[0].text);
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
                EXPECT_TRUE(Enabled(id)) << id;

            if (c.expect == Expect::Written) {
                EXPECT_EQ(run.boxes[0].caption, L"Success！") << ToUtf8(run.boxes[0].text);
                EXPECT_FALSE(ReadLong(base + L".report.json").empty());
                std::vector<std::wstring> files;
                if (rf64)
                    files.push_back(rf64Path);
                for (const auto& channel : kSixChannels) {
                    if (!rf64)
                        files.push_back(base + L"." + channel + L".wav");
                }
                for (const auto& file : files) {
                    const std::string bytes = ReadLong(file);
                    const Pcm pcm = ReadPcm(kavrel::LongPathForm(file));
                    ASSERT_EQ(pcm.channels.size(), rf64 ? 6u : 1u) << ToUtf8(file);
                    EXPECT_GE(pcm.channels[0].size(), 96000u) << "2 s at 48 kHz";
                    EXPECT_EQ(bytes.size() - DataOffset(bytes), pcm.channels.size() * pcm.channels[0].size() * 2)
                        << ToUtf8(file) << " holds exactly its 16-bit samples after its header";
                }
                // Nothing lands elsewhere under another name, and no stream taken out of a container stays behind.
                std::vector<std::wstring> expectedNames{std::wstring(c.base) + L".report.html",
                                                        std::wstring(c.base) + L".report.json"};
                for (const auto& file : files)
                    expectedNames.push_back(file.substr(file.rfind(L'\\') + 1));
                std::sort(expectedNames.begin(), expectedNames.end());
                std::vector<std::wstring> names = FileNames(kavrel::LongPathForm(outputFolder));
                names.erase(std::remove(names.begin(), names.end(), c.inputName), names.end());
                EXPECT_EQ(names, expectedNames);
                if (rf64) {
                    const std::string patched = ReadLong(rf64Path);
                    ASSERT_EQ(patched.size(), launchersFile.size());
                    const auto* header = reinterpret_cast<const unsigned char*>(patched.data());
                    EXPECT_EQ(Rf64HeaderChannels(header, patched.size()), 6u);
                    EXPECT_EQ(MaskAt76(kavrel::LongPathForm(rf64Path)), 0x60Fu);
                    EXPECT_EQ(patched.substr(0, 76), launchersFile.substr(0, 76));
                    EXPECT_EQ(patched.substr(80), launchersFile.substr(80)) << "only the mask is patched";
                }
            } else {
                EXPECT_EQ(run.boxes[0].caption, L"Error！");
                EXPECT_TRUE(
                    std::regex_match(run.boxes[0].text, std::wregex(L"(Could not open file \".*\" for writing\\.|"
                                                                    L"Could not write to resource\\.)")))
                    << ToUtf8(run.boxes[0].text);
                EXPECT_TRUE(ReadLong(base + L".report.json").empty()) << "no report of a failed job";
                // Left as the launcher wrote it, under a name that says it is incomplete.
                EXPECT_EQ(ReadLong(IncompleteName(rf64Path)), launchersFile);
                EXPECT_EQ(LastWrite(IncompleteName(rf64Path)), launchersWrite)
                    << "a failed job's file is not written to";
                EXPECT_FALSE(Exists(rf64Path)) << "a failed job's file keeps the finished name";
                if (c.fillDiskDuringJob && rf64) {
                    EXPECT_GE(launchersFile.size(), 4096u) << "the launcher's header was on the disk";
                }
                for (const auto& name : FileNames(outputFolder))
                    DeleteFileW((outputFolder + L"\\" + name).c_str());
            }
            RemoveLongTree(temp);
        }
    }
    if (!skipped.empty()) {
        std::string names;
        for (const auto& name : skipped)
            names += " [" + name + "]";
        std::printf("not tried, not available in this run:%s\n", names.c_str());
    }
}

} // namespace

namespace {

// Files of an earlier job with the same name stem stay where they are, and the job says they are not its own; a
// stopped job says that what it left is incomplete.
TEST_F(DecodeJobTest, FilesThisJobDidNotWriteAreNamedAndAStoppedJobsAreCalledIncomplete) {
    Drop(Tone(L"tone-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    SetChecked(IDC_RF64, true);
    ASSERT_EQ(RunJob().boxes.at(0).caption, L"Success！");
    SetChecked(IDC_RF64, false);
    ASSERT_EQ(RunJob().boxes.at(0).caption, L"Success！");
    const std::string lfeBefore = ReadAll(Output(L"movie.04_LFE.wav"));
    ClearRow(3);
    ASSERT_EQ(RunJob().boxes.at(0).caption, L"Success！");

    EXPECT_EQ(ReadAll(Output(L"movie.04_LFE.wav")), lfeBefore) << "the user's files are left as they were";
    picojson::value report;
    ASSERT_EQ(picojson::parse(report, ReadAll(Output(L"movie.report.json"))), "");
    std::vector<std::string> others;
    for (const picojson::value& file : report.get("not_written_by_this_job").get<picojson::array>())
        others.push_back(file.get<std::string>());
    EXPECT_EQ(others,
              (std::vector<std::string>{ToUtf8(Output(L"movie.04_LFE.wav")), ToUtf8(Output(L"movie.rf64.wav"))}));
    const std::wstring status = StatusText(main, 1);
    EXPECT_NE(status.find(L"not written by this job: movie.04_LFE.wav, movie.rf64.wav"), std::wstring::npos)
        << ToUtf8(status);

    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    SetChecked(IDC_RF64, true);
    bool aborted = false;
    const JobRun run = RunJob([&] {
        if (aborted || Rows(Page().progressList)[0].progress == 0)
            return;
        Click(IDC_ABORT);
        aborted = true;
    });
    ASSERT_TRUE(aborted) << "the job ended before it showed progress";
    EXPECT_TRUE(run.boxes.empty());
    const std::wstring stopped = StatusText(main, 1);
    EXPECT_EQ(stopped.find(L"Stopped: its files are incomplete and named so: movie.rf64.incomplete.wav"), 0u)
        << ToUtf8(stopped);
    EXPECT_NE(stopped.find(L"not written by this job: movie.01_L.wav"), std::wstring::npos) << ToUtf8(stopped);
    // Never deleted, and never under the name of a finished file.
    EXPECT_FALSE(Exists(Output(L"movie.rf64.wav")));
    EXPECT_TRUE(Exists(Output(L"movie.rf64.incomplete.wav")));

    // A failed job's files likewise; an earlier job's incomplete file of the same name gives way to the newer one.
    SetChecked(IDC_RF64, false);
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.25");
    const std::wstring filler = Output(L"movie.03_C.incomplete.wav");
    {
        std::ofstream earlier(std::filesystem::path(filler), std::ios::binary);
        earlier << "an earlier job's";
    }
    bool broken = false;
    const JobRun failed = RunJob([&] {
        if (broken || Rows(Page().progressList)[0].progress == 0)
            return;
        // Another program takes the launcher's file away mid-write: the launcher fails.
        for (const DWORD id : ProcessesNamed(L"gst-launch-1.0.exe")) {
            const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
            TerminateProcess(process, 3);
            CloseHandle(process);
        }
        broken = true;
    });
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    ASSERT_TRUE(broken);
    ASSERT_EQ(failed.boxes.size(), 1u);
    EXPECT_EQ(failed.boxes[0].caption, L"Error！");
    const std::wstring failedStatus = StatusText(main, 1);
    EXPECT_EQ(failedStatus.find(L"Failed: its files are incomplete and named so: movie.01_L.incomplete.wav, "
                                L"movie.02_R.incomplete.wav, movie.03_C.incomplete.wav and 2 more"),
              0u)
        << ToUtf8(failedStatus);
    for (const wchar_t* name : {L"movie.01_L", L"movie.02_R", L"movie.03_C", L"movie.05_Ls", L"movie.06_Rs"}) {
        EXPECT_FALSE(Exists(Output((name + std::wstring(L".wav")).c_str()))) << ToUtf8(name);
        EXPECT_TRUE(Exists(Output((name + std::wstring(L".incomplete.wav")).c_str()))) << ToUtf8(name);
    }
    EXPECT_NE(ReadAll(filler), "an earlier job's");
}

} // namespace
