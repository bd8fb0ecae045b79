// The real ombrivox-cli.exe, started as a user would start it, with the stand-in launcher at the default place.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "job/launcher.h"
#include "job/launcher_location.h"
#include "settings/registry.h"
#include "support/files_and_processes.h"
#include "support/pcm.h"
#include "support/test_folder.h"

#include "cli/cli_fixture.h"
#include "ffmpeg_dlls.h"

namespace {

// Any failed file makes the exit code 1, yet the other two are still decoded and all three get a
// row in the summary table on standard output. b.ac3 holds FLAC under an AC-3 name.
TEST_F(CliTest, ABatchGoesOnAfterAFailureAndEndsWithItsSummary) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Media(L"flac-stereo.flac"), L"b.ac3");
    CopyIn(Tone(L"tone-2.0.eac3"), L"c.eac3");
    const std::wstring out = folder + L"\\out";
    // The --bits value shows up in each succeeded row, as in "5.1     24".
    CliProcess cli({L"--bits", L"24", L"--out", out, folder + L"\\*.*"});
    ASSERT_TRUE(cli.started);
    ASSERT_EQ(cli.Wait(), 1) << cli.stdoutText << cli.stderrText;

    EXPECT_TRUE(Contains(cli.stderrText, ToUtf8(In(L"b.ac3")) + ": Unsupported file format at the moment!"))
        << cli.stderrText;
    const std::string& table = cli.stdoutText;
    EXPECT_TRUE(Contains(RowOf(table, In(L"a.ac3")), "  succeeded  5.1     24 ")) << table;
    EXPECT_TRUE(Contains(RowOf(table, In(L"a.ac3")), "6 channels: all present, 0 clipped")) << table;
    EXPECT_TRUE(Contains(RowOf(table, In(L"b.ac3")), "  failed  ")) << table;
    EXPECT_TRUE(Contains(RowOf(table, In(L"b.ac3")), "Unsupported file format at the moment!")) << table;
    EXPECT_TRUE(Contains(RowOf(table, In(L"c.eac3")), "  succeeded  2.0     24 ")) << table;
    EXPECT_TRUE(Contains(table, "2 succeeded, 1 failed\n")) << table;

    // Only the two inputs that succeeded leave files: six mono WAVs for 5.1 and two for 2.0, each
    // set beside an HTML and a JSON report. Nothing of b is left.
    EXPECT_EQ(FileNames(out),
              (std::vector<std::wstring>{L"a.01_L.wav", L"a.02_R.wav", L"a.03_C.wav", L"a.04_LFE.wav", L"a.05_Ls.wav",
                                         L"a.06_Rs.wav", L"a.report.html", L"a.report.json", L"c.01_L.wav",
                                         L"c.02_R.wav", L"c.report.html", L"c.report.json"}));
}

// The samples of one WAV file, without its header.
std::string Samples(const std::wstring& path) {
    const std::string wav = ReadAll(path);
    // The search starts at offset 12, past the RIFF id, its size and the WAVE id; adding 8 skips
    // the data chunk's id and size. Example: a 44-byte header with data at offset 36 gives the
    // bytes from 44 on. A file with no data chunk gives an empty string.
    const size_t at = wav.find("data", 12);
    return at == std::string::npos ? std::string() : wav.substr(at + 8);
}

// The same AC-3 stream, bare and inside three containers, must give four like sets of files, and
// the same samples channel by channel.
TEST_F(CliTest, ContainerInputsGiveTheFilesOfTheirStreamAndLeaveNothingBehind) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"bare.ac3");
    CopyIn(Tone(L"tone-5.1-ac3.mka"), L"mka.mka");
    CopyIn(Tone(L"tone-5.1-ac3.mp4"), L"mp4.mp4");
    CopyIn(Tone(L"tone-5.1-ac3.m2ts"), L"m2ts.m2ts");
    const std::wstring out = folder + L"\\out";
    CliProcess cli({L"--out", out, folder + L"\\*.*"});
    ASSERT_EQ(cli.Wait(), 0) << cli.stdoutText << cli.stderrText;
    EXPECT_TRUE(Contains(cli.stdoutText, "4 succeeded, 0 failed\n")) << cli.stdoutText;

    const wchar_t* const channels[] = {L"01_L", L"02_R", L"03_C", L"04_LFE", L"05_Ls", L"06_Rs"};
    std::vector<std::wstring> expected;
    // Bases in name order, and within each base the six channel files before the two reports: the
    // order the listing of out is compared in.
    for (const wchar_t* base : {L"bare", L"m2ts", L"mka", L"mp4"}) {
        for (const wchar_t* channel : channels)
            expected.push_back(std::wstring(base) + L"." + channel + L".wav");
        expected.push_back(std::wstring(base) + L".report.html");
        expected.push_back(std::wstring(base) + L".report.json");
    }
    // Nothing else: the stream taken out of each container is gone again.
    EXPECT_EQ(FileNames(out), expected);
    EXPECT_EQ(FileNames(folder), (std::vector<std::wstring>{L"bare.ac3", L"m2ts.m2ts", L"mka.mka", L"mp4.mp4"}));
    for (const wchar_t* base : {L"m2ts", L"mka", L"mp4"}) {
        for (const wchar_t* channel : channels) {
            SCOPED_TRACE(ToUtf8(std::wstring(base) + L"." + channel));
            const std::string samples = Samples(out + L"\\" + base + L"." + channel + L".wav");
            // An empty result means no data chunk was found, and two empty strings would compare
            // equal, hence this check first.
            EXPECT_FALSE(samples.empty());
            EXPECT_TRUE(samples == Samples(out + L"\\bare." + channel + L".wav"));
        }
    }
}

// With no --out the files land beside the input. Progress and the completion line go to standard
// error, while standard output holds the JSON.
TEST_F(CliTest, AllSucceededExitsZeroWithOutputsBesideTheInputs) {
    CopyIn(Tone(L"tone-2.0.thd"), L"movie.thd");
    // A name relative to the current folder still gives the launcher and the results absolute paths.
    CliProcess cli({L"--json", L"movie.thd"}, CREATE_NO_WINDOW, folder);
    ASSERT_EQ(cli.Wait(), 0) << cli.stdoutText << cli.stderrText;
    EXPECT_TRUE(Contains(cli.stderrText, "Decoding completed：")) << cli.stderrText;
    EXPECT_TRUE(Contains(cli.stderrText, "] 100%\n")) << "a bar line per step when redirected: " << cli.stderrText;
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, cli.stdoutText), "") << cli.stdoutText;
    const picojson::value& file = root.get("files").get<picojson::array>().at(0);
    // The input is reported as typed, while the outputs carry the absolute path built from the
    // current folder.
    EXPECT_EQ(file.get("input").get<std::string>(), "movie.thd");
    const picojson::array& outputs = file.get("outputs").get<picojson::array>();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].get<std::string>(), ToUtf8(In(L"movie.01_L.wav")));
    EXPECT_EQ(outputs[1].get<std::string>(), ToUtf8(In(L"movie.02_R.wav")));
    EXPECT_TRUE(Exists(In(L"movie.01_L.wav")) && Exists(In(L"movie.02_R.wav")));
}

TEST_F(CliTest, TypedPathsAreMadeWholeAndTheFilesLandThere) {
    // 1 + 120 + 1 + 120 = 242 characters, before the test folder's path and each case's tail are
    // added.
    const std::wstring longPart = L"\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
    // Empty when no administrative share reaches the folder. The cases that need one are then
    // skipped, and value_or only lets their table entries be built.
    const std::optional<std::wstring> share = OnAdministrativeShare(folder);
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    const struct {
        const char* name;
        std::wstring input; // as typed
        std::wstring out;   // --out as typed; empty: none
        std::wstring landsIn;
        // True: one six-channel a.rf64.wav is expected instead of six mono files.
        bool rf64;
        bool onShare;
    } cases[] = {
        {"input with slashes and a dot in a folder's name", WithSlashes(In(L"in.v2\\a.ac3")), L"", In(L"in.v2"), false,
         false},
        {"--out with slashes", In(L"a.ac3"), WithSlashes(In(L"rips.v2\\new")), In(L"rips.v2\\new"), false, false},
        {"--out through ..", In(L"a.ac3"), In(L"x\\..\\out"), In(L"out"), true, false},
        {"--out over 260 characters with ..", In(L"a.ac3"), folder + longPart + L"\\x\\..\\.\\out",
         folder + longPart + L"\\out", true, false},
        {"--out over 260 characters with slashes", In(L"a.ac3"), WithSlashes(folder + longPart + L"\\slashes"),
         folder + longPart + L"\\slashes", false, false},
        {"--out on a share", In(L"a.ac3"), share.value_or(L"") + L"\\unc", share.value_or(L"") + L"\\unc", false, true},
        {"--out on a share, over 260 characters with ..", In(L"a.ac3"),
         share.value_or(L"") + longPart + L"\\x\\..\\unc", share.value_or(L"") + longPart + L"\\unc", true, true},
    };
    // The first case reads its input from in.v2, a folder whose name has a dot in it.
    ASSERT_TRUE(CreateDirectoryW(In(L"in.v2").c_str(), nullptr));
    CopyIn(Tone(L"tone-5.1.ac3"), L"in.v2\\a.ac3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onShare && !share) {
            std::printf("not tried, not available in this run: [%s]\n", c.name);
            continue;
        }
        std::vector<std::wstring> arguments{L"--json", L"--bits", L"16"};
        if (c.rf64)
            arguments.push_back(L"--rf64");
        if (!c.out.empty())
            arguments.insert(arguments.end(), {L"--out", c.out});
        arguments.push_back(c.input);
        CliProcess cli(arguments);
        ASSERT_EQ(cli.Wait(), 0) << cli.stdoutText << cli.stderrText;

        // The expected outputs are one rf64 file or six channel files, all under landsIn.
        const std::vector<std::wstring> suffixes =
            c.rf64 ? std::vector<std::wstring>{L"rf64"}
                   : std::vector<std::wstring>{L"01_L", L"02_R", L"03_C", L"04_LFE", L"05_Ls", L"06_Rs"};
        std::vector<std::wstring> expected;
        for (const std::wstring& suffix : suffixes)
            expected.push_back(c.landsIn + L"\\a." + suffix + L".wav");
        picojson::value root;
        ASSERT_EQ(picojson::parse(root, cli.stdoutText), "") << cli.stdoutText;
        const picojson::value& file = root.get("files").get<picojson::array>().at(0);
        std::vector<std::wstring> outputs;
        for (const picojson::value& output : file.get("outputs").get<picojson::array>())
            outputs.push_back(WideFromBytes(CP_UTF8, output.get<std::string>()).value_or(L""));
        EXPECT_EQ(outputs, expected);
        EXPECT_EQ(file.get("report").get<std::string>(), ToUtf8(c.landsIn + L"\\a.report.json"));

        std::vector<std::wstring> names{L"a.report.html", L"a.report.json"};
        for (const std::wstring& path : expected) {
            names.push_back(path.substr(c.landsIn.size() + 1));
            // LongPathForm lets the reads reach paths longer than 260 characters.
            const Pcm pcm = ReadPcm(kavrel::LongPathForm(path));
            ASSERT_EQ(pcm.channels.size(), c.rf64 ? 6u : 1u) << ToUtf8(path);
            // 2 s at 48 kHz is 2 × 48000 = 96000 samples per channel.
            EXPECT_GE(pcm.channels[0].size(), 96000u) << "2 s at 48 kHz";
            if (c.rf64) {
                EXPECT_EQ(pcm.mask, 0x60Fu) << "the patched header";
            }
        }
        std::sort(names.begin(), names.end());
        // Drops the input of the in.v2 case, which sits among its outputs. What is left must be
        // exactly the two reports and the expected WAVs.
        std::vector<std::wstring> landed = FileNames(kavrel::LongPathForm(c.landsIn));
        landed.erase(std::remove(landed.begin(), landed.end(), L"a.ac3"), landed.end());
        EXPECT_EQ(landed, names);
        // The parent of landsIn plus \x. For "--out through .." this is folder\x, the folder the
        // typed path names and then leaves; for the other cases it is a name that must not appear
        // either.
        const std::wstring passedThrough = c.landsIn.substr(0, c.landsIn.rfind(L'\\')) + L"\\x";
        EXPECT_FALSE(kavrel::PathExists(passedThrough)) << "a folder that a typed .. leaves is never made";
        // Each case removes its own landing folder, so the next listing starts clean. In the first
        // case this also removes in.v2 with its input.
        RemoveTree(kavrel::LongPathForm(c.landsIn));
    }
}

// One file that decodes and one that does not exist: exit code 1, and one JSON document on
// standard output with both results in argument order.
TEST_F(CliTest, JsonResultsReadBack) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CliProcess cli({L"--json", L"--rf64", L"--layout", L"5.1", L"--bits", L"16", In(L"a.ac3"), In(L"missing.ac3")});
    const int exitCode = cli.Wait();
    ASSERT_EQ(exitCode, 1) << cli.stderrText;
    picojson::value root;
    ASSERT_EQ(ParseWhole(root, cli.stdoutText), "") << "stdout holds the JSON alone: " << cli.stdoutText;
    // JSON numbers come back as double, and for small whole numbers the comparison with an int is
    // exact.
    EXPECT_EQ(root.get("exit_code").get<double>(), exitCode);
    EXPECT_EQ(root.get("succeeded").get<double>(), 1);
    EXPECT_EQ(root.get("failed").get<double>(), 1);
    const picojson::array& files = root.get("files").get<picojson::array>();
    ASSERT_EQ(files.size(), 2u);

    const picojson::value& a = files[0];
    EXPECT_EQ(a.get("status").get<std::string>(), "succeeded");
    EXPECT_EQ(a.get("kind").get<std::string>(), "AC-3 / E-AC-3");
    EXPECT_EQ(a.get("layout").get<std::string>(), "5.1");
    EXPECT_EQ(a.get("bits").get<double>(), 16);
    EXPECT_TRUE(a.get("rf64").get<bool>());
    const picojson::array& outputs = a.get("outputs").get<picojson::array>();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].get<std::string>(), ToUtf8(In(L"a.rf64.wav")));
    EXPECT_TRUE(Exists(In(L"a.rf64.wav")));
    EXPECT_EQ(a.get("report").get<std::string>(), ToUtf8(In(L"a.report.json")));
    EXPECT_TRUE(Exists(In(L"a.report.json")));
    EXPECT_EQ(a.get("report_page").get<std::string>(), ToUtf8(In(L"a.report.html")));
    EXPECT_TRUE(Exists(In(L"a.report.html")));
    EXPECT_EQ(a.get("verification").get<std::string>(), "6 channels: all present, 0 clipped");

    const picojson::value& missing = files[1];
    EXPECT_EQ(missing.get("status").get<std::string>(), "failed");
    // The message ends with the system's text for a missing file, built here from
    // ERROR_FILE_NOT_FOUND and the path.
    EXPECT_EQ(missing.get("message").get<std::string>(),
              "Cannot open input file! " + ToUtf8(kavrel::SystemErrorText(ERROR_FILE_NOT_FOUND, In(L"missing.ac3"))));
    EXPECT_TRUE(missing.get("outputs").get<picojson::array>().empty());
}

// The dialogue level comes from every frame of the stream, so a level that changes is told; TrueHD gives none. The
// page beside each report says the same, and each file's result names it.
TEST_F(CliTest, TheReportGivesTheStreamsDialogueLevel) {
    // These two AC-3 inputs come from their own fixtures folder: a holds a fixed level, and b a
    // level that moves between frames.
    const std::wstring fixtures = WindowsPath(OMBRIVOX_DIALNORM_FIXTURES) + L"\\";
    CopyIn(fixtures + L"ac3-5.1-27.ac3", L"a.ac3");
    CopyIn(fixtures + L"ac3-stereo-changes.ac3", L"b.ac3");
    CopyIn(Tone(L"tone-2.0.thd"), L"c.thd");
    CliProcess cli({In(L"a.ac3"), In(L"b.ac3"), In(L"c.thd")});
    ASSERT_EQ(cli.Wait(), 0) << cli.stderrText;
    const struct {
        const wchar_t* name;
        std::optional<std::vector<double>> firstLowestHighest;
        const char* pageSays;
    } cases[] = {
        {L"a", std::vector<double>{-27, -27, -27}, "dialnorm is -27 dB"},
        {L"b", std::vector<double>{-27, -31, -24}, "It changes within the file, from -31 to -24 dB"},
        {L"c", std::nullopt, "The stream gives no dialnorm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const std::wstring page = In(std::wstring(c.name) + L".report.html");
        EXPECT_TRUE(Contains(cli.stderrText, "  Report: " + ToUtf8(page) + "\n")) << cli.stderrText;
        EXPECT_TRUE(Contains(ReadAll(page), c.pageSays));
        picojson::value root;
        ASSERT_EQ(picojson::parse(root, ReadAll(In(std::wstring(c.name) + L".report.json"))), "");
        const picojson::value& dialnorm = root.get("dialnorm");
        // No expected values marks the TrueHD case, whose dialnorm must be JSON null.
        if (!c.firstLowestHighest) {
            EXPECT_TRUE(dialnorm.is<picojson::null>()) << "no guess for TrueHD";
            continue;
        }
        ASSERT_TRUE(dialnorm.is<picojson::object>());
        EXPECT_EQ(dialnorm.get("first_db").get<double>(), (*c.firstLowestHighest)[0]);
        EXPECT_EQ(dialnorm.get("lowest_db").get<double>(), (*c.firstLowestHighest)[1]);
        EXPECT_EQ(dialnorm.get("highest_db").get<double>(), (*c.firstLowestHighest)[2]);
        // changes must be true exactly when lowest and highest differ: true for b (-31 against
        // -24), false for a.
        EXPECT_EQ(dialnorm.get("changes").get<bool>(), (*c.firstLowestHighest)[1] != (*c.firstLowestHighest)[2]);
    }
}

// A programme of two seconds has an integrated loudness and a true peak per channel; the LFE never counts.
TEST_F(CliTest, TheReportGivesTheProgrammesLoudnessAndEachChannelsTruePeak) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-2.0.thd"), L"b.thd");
    // a is 5.1 AC-3 and b is 2.0 TrueHD; --rf64 changes only the form of the WAV, and each input
    // still gets its own report.
    CliProcess cli({L"--rf64", In(L"a.ac3"), In(L"b.thd")});
    ASSERT_EQ(cli.Wait(), 0) << cli.stderrText;
    const struct {
        const wchar_t* name;
        std::vector<std::string> counted;
    } cases[] = {
        {L"a", {"L", "R", "C", "Ls", "Rs"}},
        {L"b", {"L", "R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        picojson::value root;
        ASSERT_EQ(picojson::parse(root, ReadAll(In(std::wstring(c.name) + L".report.json"))), "");
        const picojson::value& loudness = root.get("loudness");
        ASSERT_TRUE(loudness.is<picojson::object>());
        ASSERT_TRUE(loudness.get("integrated_lufs").is<double>());
        const double integrated = loudness.get("integrated_lufs").get<double>();
        EXPECT_LT(integrated, 0);
        EXPECT_GT(integrated, -40);
        std::vector<std::string> counted;
        for (const picojson::value& channel : loudness.get("channels_counted").get<picojson::array>())
            counted.push_back(channel.get("name").get<std::string>());
        // Both lists are sorted before they are compared, so the report's order does not matter.
        // The LFE must be missing from a's list.
        std::sort(counted.begin(), counted.end());
        std::vector<std::string> expected = c.counted;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(counted, expected);
        for (const picojson::value& channel : root.get("channels").get<picojson::array>()) {
            ASSERT_TRUE(channel.get("true_peak_dbtp").is<double>()) << channel.get("name").to_str();
            // The true peak of each channel must be at least its sample peak.
            EXPECT_GE(channel.get("true_peak_dbtp").get<double>(), channel.get("peak_dbfs").get<double>());
        }
        char figure[32];
        // One decimal, the form the page is expected to show: an integrated value of -23.04 must
        // appear as -23.0.
        std::snprintf(figure, sizeof figure, "%.1f", integrated);
        EXPECT_TRUE(Contains(ReadAll(In(std::wstring(c.name) + L".report.html")), figure)) << figure;
    }
}

// The runner's own failures travel in its result: standard output carries the JSON alone, whatever went wrong.
TEST_F(CliTest, JsonStaysAloneOnStandardOutputWhenTheLauncherCannotStart) {
    // A file with the launcher's name that holds 13 bytes of text, so Windows refuses to start it.
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    const std::wstring broken = folder + L"\\drp";
    CreateDirectoryW(broken.c_str(), nullptr);
    const HANDLE file =
        CreateFileW((broken + L"\\gst-launch-1.0.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "not a program", 13, &written, nullptr);
    CloseHandle(file);

    CliProcess cli({L"--json", L"--launcher", broken + L"\\gst-launch-1.0.exe", In(L"a.eac3")});
    // Exit 1, not 2: the launcher was found, and its failure to start belongs to the file's
    // result.
    ASSERT_EQ(cli.Wait(), 1) << cli.stderrText;
    picojson::value root;
    ASSERT_EQ(ParseWhole(root, cli.stdoutText), "") << "stdout holds the JSON alone: " << cli.stdoutText;
    const picojson::array& files = root.get("files").get<picojson::array>();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].get("status").get<std::string>(), "failed");
    // rfind(..., 0) == 0 checks that the message starts with this text.
    EXPECT_EQ(files[0].get("message").get<std::string>().rfind("Cannot start the decoder", 0), 0u)
        << files[0].get("message").get<std::string>();
}

TEST_F(CliTest, LayoutLabelsAreCheckedAgainstWhatTheInputIsOffered) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    // 7.1.4 is a known layout that this 5.1 input cannot give, so it fails the file with exit code
    // 1. 5.1.3 is no layout at all, an argument error with exit code 2. Neither case writes
    // output.
    const struct {
        const wchar_t* label;
        int exitCode;
        const char* message;
    } cases[] = {
        {L"7.1.4", 1,
         ": Layout 7.1.4 is not offered for this input; offered: 2.0, 2.1, 3.0, 3.1, 4.0, 4.1, 5.0, 5.1.\n"},
        {L"5.1.3", 2, "ombrivox-cli: unknown layout 5.1.3; the layouts are 2.0, 2.1, 3.0, 3.1, 4.0, 4.1, 5.0, 5.1, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.label));
        CliProcess cli({L"--layout", c.label, In(L"a.ac3")});
        EXPECT_EQ(cli.Wait(), c.exitCode);
        EXPECT_TRUE(Contains(cli.stderrText, c.message)) << cli.stderrText;
        // With a refused layout, no channel file may appear.
        EXPECT_FALSE(Exists(In(L"a.01_L.wav")));
    }
}

TEST_F(CliTest, LauncherIsFoundAsTheWindowFindsItOrWhereItIsNamed) {
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    const std::wstring elsewhere = folder + L"\\drp";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (elsewhere + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(kStandIn.c_str(), (elsewhere + L"\\other.exe").c_str(), FALSE));
    // The default launcher is moved aside, so that only a named or saved location can supply one.
    ASSERT_TRUE(MoveFileExW(kDefaultLauncher.c_str(), kHiddenLauncher.c_str(), MOVEFILE_REPLACE_EXISTING));

    {
        CliProcess cli({In(L"a.eac3")});
        // Exit 2, with nothing on standard output, when no launcher can be found.
        EXPECT_EQ(cli.Wait(), 2);
        // The window's text, with the program's prefix and what to do about it in a console.
        EXPECT_TRUE(Contains(cli.stderrText, "ombrivox-cli: " + ToUtf8(kNoLauncherText) + "\n")) << cli.stderrText;
        EXPECT_TRUE(Contains(cli.stderrText, "name it with --launcher PATH")) << cli.stderrText;
        EXPECT_EQ(cli.stdoutText, "");
    }
    {
        // A folder is taken as the window's saved folder is: the launcher in it.
        CliProcess cli({L"--launcher", elsewhere, In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 0) << cli.stderrText;
        EXPECT_TRUE(Exists(In(L"a.01_L.wav")));
        // Each success removes a.01_L.wav, so the next block's Exists check proves that block's
        // own run.
        DeleteFileW(In(L"a.01_L.wav").c_str());
    }
    {
        CliProcess cli({L"--launcher", folder, In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 2);
        // A folder without the launcher in it: the error names the file that was looked for there.
        EXPECT_TRUE(Contains(cli.stderrText, "ombrivox-cli: " + ToUtf8(folder) + "\\gst-launch-1.0.exe: no such file."))
            << cli.stderrText;
    }
    {
        CliProcess cli({L"--launcher", elsewhere + L"\\other.exe", In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 2);
        // other.exe is the same program as the copy that is accepted, only under another name, and
        // it is refused.
        EXPECT_TRUE(Contains(cli.stderrText, ToUtf8(kNotLauncherFileText))) << cli.stderrText;
    }
    // A missing folder and a missing file inside one get the same one-line error and nothing else
    // on standard error.
    for (const std::wstring& nowhere : {folder + L"\\nowhere", folder + L"\\nowhere\\gst-launch-1.0.exe"}) {
        CliProcess cli({L"--launcher", nowhere, In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_EQ(cli.stderrText, "ombrivox-cli: " + ToUtf8(nowhere) + ": no such file or folder.\n");
    }
    {
        CliProcess cli({L"--launcher", elsewhere + L"\\gst-launch-1.0.exe", In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 0) << cli.stderrText;
        EXPECT_TRUE(Exists(In(L"a.01_L.wav")));
    }
    DeleteFileW(In(L"a.01_L.wav").c_str());
    // The file named as a console user may: alone from its own folder, or with slashes.
    std::wstring slashed = elsewhere + L"/gst-launch-1.0.exe";
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    // Both names are resolved against the child's current folder, which is set to elsewhere here.
    for (const std::wstring& named : {std::wstring(L"gst-launch-1.0.exe"), slashed}) {
        CliProcess cli({L"--launcher", named, In(L"a.eac3")}, CREATE_NO_WINDOW, elsewhere);
        EXPECT_EQ(cli.Wait(), 0) << ToUtf8(named) << ": " << cli.stderrText;
        EXPECT_TRUE(Exists(In(L"a.01_L.wav"))) << ToUtf8(named);
        DeleteFileW(In(L"a.01_L.wav").c_str());
    }
    // The folder saved with the window's DRP button.
    WriteRegistryString(kSettingsKey, kLauncherFolderValue, elsewhere);
    {
        // No --launcher is given, so the saved registry value alone must lead to the launcher.
        CliProcess cli({In(L"a.eac3")});
        EXPECT_EQ(cli.Wait(), 0) << cli.stderrText;
        EXPECT_TRUE(Exists(In(L"a.01_L.wav")));
    }
}

TEST_F(CliTest, ALauncherThatCannotStartIsNamedInTheSystemsText) {
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    const std::wstring drp = In(L"drp");
    CreateDirectoryW(drp.c_str(), nullptr);
    // Any file that is no program; Windows refuses it with "%1 is not a valid Win32 application.".
    const std::wstring launcher = drp + L"\\gst-launch-1.0.exe";
    ASSERT_TRUE(CopyFileW(Tone(L"tone-2.0.eac3").c_str(), launcher.c_str(), FALSE));
    CliProcess cli({L"--launcher", drp, In(L"a.eac3")});
    ASSERT_EQ(cli.Wait(), 1) << cli.stderrText;
    // The expected start of the file's error line; the reason is whatever follows it up to the end
    // of that line.
    const std::string told = ": Cannot start the decoder \"" + ToUtf8(launcher) + "\": ";
    const size_t at = cli.stderrText.find(told);
    ASSERT_NE(at, std::string::npos) << cli.stderrText;
    const std::string reason =
        cli.stderrText.substr(at + told.size(), cli.stderrText.find('\n', at) - at - told.size());
    // No '%' left shows the placeholder was filled in, and the quoted launcher path shows what
    // filled it.
    EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
    EXPECT_TRUE(Contains(reason, "\"" + ToUtf8(launcher) + "\"")) << reason;
}

// Each case fixes the exit code and where text appears; a null out or err requires that stream to
// be empty.
TEST_F(CliTest, TheCommandLineFollowsConsoleConventions) {
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        int exitCode;
        const char* out; // the start of standard output; null: nothing there
        const char* err; // a part of standard error; null: nothing there
    } cases[] = {
        {"help the Windows way", {L"/?"}, 0, "Usage: ombrivox-cli [options] FILE...\n", nullptr},
        {"help names every exit code", {L"-h"}, 0, "Usage:", nullptr},
        {"version", {L"--version"}, 0, "ombrivox-cli 1.", nullptr},
        {"unknown option",
         {L"--channels", L"2"},
         2,
         nullptr,
         "ombrivox-cli: Unknown option --channels.\nTry ombrivox-cli --help.\n"},
        {"--out on a drive that is not there, with the system's reason",
         {L"--out", L"Q:\\stems", In(L"a.eac3")},
         2,
         nullptr,
         "ombrivox-cli: cannot make the folder Q:\\stems: "},
        {"a pattern that matches nothing",
         {In(L"*.thd"), In(L"a.eac3")},
         1,
         "\nFile ",
         ": No file matches this name.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliProcess cli(c.arguments);
        EXPECT_EQ(cli.Wait(), c.exitCode) << cli.stderrText;
        // rfind(c.out, 0) == 0 checks that standard output starts with this text.
        if (c.out)
            EXPECT_EQ(cli.stdoutText.rfind(c.out, 0), 0u) << cli.stdoutText;
        else
            EXPECT_EQ(cli.stdoutText, "");
        if (c.err)
            EXPECT_TRUE(Contains(cli.stderrText, c.err)) << cli.stderrText;
        else
            EXPECT_EQ(cli.stderrText, "");
    }
    // The full help text must name the exit codes and these options.
    CliProcess help({L"--help"});
    help.Wait();
    for (const char* part :
         {"2 for unusable\narguments, no launcher or missing FFmpeg DLLs", "3 when the program itself failed",
          "--jobs N", "--skip-done", "--probe", "--version", "the decoder keeps it off"})
        EXPECT_TRUE(Contains(help.stdoutText, part)) << part;
}

// Lowercases a copy in place, for a search that ignores case.
std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The program copied alone into a folder finds no FFmpeg DLLs, both when decoding and when only
// probing. It must say where it looked, exit with 2 and leave standard output empty.
TEST_F(CliTest, AMissingFFmpegDllIsNamedWithWhereItWasLookedFor) {
    // Only the exe copied elsewhere, as onto a folder on PATH.
    const std::wstring lonely = In(L"tools");
    ASSERT_TRUE(CreateDirectoryW(lonely.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(kCli.c_str(), (lonely + L"\\ombrivox-cli.exe").c_str(), FALSE));
    CopyIn(Tone(L"tone-2.0.eac3"), L"a.eac3");
    // The tests' own FFmpeg folder on PATH is not where a user's copy would look.
    std::wstring path(32768, L'\0');
    // 32768 characters is the largest value an environment variable can hold. The call returns the
    // length without the terminating null, which resize keeps; with no PATH it returns 0 and path
    // ends up empty.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    std::wstring withoutFFmpeg;
    // at <= size makes sure the last entry, which has no ';' after it, is handled, and min turns
    // npos into size. Example: "C:\bin;;D:\FFmpeg\bin" gives "C:\bin", dropping the empty entry
    // and the FFmpeg one.
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find(L';', at), path.size());
        const std::wstring entry = path.substr(at, end - at);
        if (!entry.empty() && Lower(entry).find(L"ffmpeg") == std::wstring::npos)
            withoutFFmpeg += (withoutFFmpeg.empty() ? L"" : L";") + entry;
        at = end + 1;
    }
    // The child receives this process's environment, so the shortened PATH reaches it. The
    // original is put back at the end.
    SetEnvironmentVariableW(L"PATH", withoutFFmpeg.c_str());
    for (const bool probe : {false, true}) {
        SCOPED_TRACE(probe ? "--probe" : "decoding");
        std::vector<std::wstring> arguments{In(L"a.eac3")};
        if (probe)
            arguments.insert(arguments.begin(), L"--probe");
        CliProcess cli(arguments, CREATE_NO_WINDOW, {}, lonely + L"\\ombrivox-cli.exe");
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_TRUE(Contains(cli.stderrText, "ombrivox-cli: Cannot load " + ToUtf8(kFFmpegDlls[0]))) << cli.stderrText;
        EXPECT_TRUE(Contains(cli.stderrText, "beside ombrivox-cli.exe in \"" + ToUtf8(lonely) + "\""))
            << cli.stderrText;
        EXPECT_EQ(cli.stdoutText, "");
    }
    SetEnvironmentVariableW(L"PATH", path.c_str());
}

// A process started without captured output; it ends with the test, however the test ends.
class PlainProcess {
public:
    // Inherits no handles and captures no output. The command is taken by value because
    // CreateProcessW may write into it.
    PlainProcess(std::wstring command, DWORD flags) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info);
    }
    ~PlainProcess() {
        if (!started)
            return;
        // Ended without checking, so a test that stops at a failed ASSERT leaves nothing running.
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    // Not copyable: a copy would close the same handles a second time.
    PlainProcess(const PlainProcess&) = delete;
    PlainProcess& operator=(const PlainProcess&) = delete;

    bool started = false;
    PROCESS_INFORMATION info{};
};

std::string FirstBytes(const std::wstring& path, size_t count) {
    // The sharing flags let the file be read while another process still has it open for writing
    // or deletion.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes(count, '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(count), &read, nullptr);
    CloseHandle(file);
    // Returns fewer bytes when the file is shorter, and an empty string when it cannot be opened.
    bytes.resize(read);
    return bytes;
}

// The text of a console's screen buffer, one string per row with trailing blanks removed.
std::vector<std::wstring> ConsoleRows() {
    std::vector<std::wstring> rows;
    // CONOUT$ opens the active screen buffer of the console this process is attached to.
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
        return rows;
    // Rows from the top down to the cursor's row, so nothing below the last written line is read.
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        row.resize(read);
        // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which empties
        // the row.
        row.erase(row.find_last_not_of(L' ') + 1);
        rows.push_back(row);
    }
    CloseHandle(screen);
    return rows;
}

// Joining the rows with newlines lets Contains match across the end of one row and the start of
// the next, as in "\na.ac3 ".
std::string Screen(const std::vector<std::wstring>& rows) {
    std::string screen;
    for (const std::wstring& row : rows)
        screen += ToUtf8(row) + "\n";
    return screen;
}

// Runs the program on a console of its own and reads that console both while two files decode and
// after the end. It checks the live board, the bars left behind and the summary fitted to the
// window.
TEST_F(CliTest, OnAConsoleTheBoardRedrawsInPlaceAndTextKeepsItsCharacters) {
    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-2.0.eac3"), L"b.eac3");
    // Set in this process's environment, which the child inherits.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    const PlainProcess cli(L"\"" + kCli + L"\" --jobs 2 \"" + In(L"a.ac3") + L"\" \"" + In(L"b.eac3") + L"\"",
                           CREATE_NEW_CONSOLE);
    ASSERT_TRUE(cli.started);
    const PROCESS_INFORMATION& child = cli.info;
    // Joined while the program runs, the console outlives it and can be read afterwards.
    FreeConsole();
    bool attached = false;
    // Up to 200 tries, 20 ms apart (about four seconds), for the new console to accept the
    // attachment.
    for (int i = 0; i < 200 && !attached; ++i) {
        attached = AttachConsole(child.dwProcessId);
        if (!attached)
            Sleep(20);
    }
    ASSERT_TRUE(attached) << GetLastError();
    // While both decode: a line for each file under its number and the batch's line below them.
    std::vector<std::wstring> during;
    // Polls for up to 300 × 20 ms while the child runs, keeping the last screen seen. It stops
    // early once both file lines and the batch line show at the same time.
    for (int i = 0; i < 300 && WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT; ++i) {
        during = ConsoleRows();
        const std::string screen = Screen(during);
        if (Contains(screen, "[1/2] [") && Contains(screen, "[2/2] [") && Contains(screen, "0 of 2 files done"))
            break;
        Sleep(20);
    }
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 99;
    GetExitCodeProcess(child.hProcess, &exitCode);
    const std::vector<std::wstring> rows = ConsoleRows();
    FreeConsole();
    EXPECT_EQ(exitCode, 0u);
    const std::string board = Screen(during);
    EXPECT_TRUE(Contains(board, "[1/2] [") && Contains(board, "[2/2] [") && Contains(board, "0 of 2 files done"))
        << board;
    const std::string screen = Screen(rows);
    size_t bars = 0;
    for (const std::wstring& row : rows)
        bars += row.find(L"%") != std::wstring::npos && row.rfind(L"[", 0) == 0;
    EXPECT_EQ(bars, 2u) << "each file's bar is left once, redrawn in place until then:\n" << screen;
    EXPECT_TRUE(Contains(screen, "[1/2] [##############################] 100%  ")) << screen;
    EXPECT_FALSE(Contains(screen, "files done")) << "the board is gone at the end:\n" << screen;
    // The console wraps the long path at its width; the full-width colon must come through WriteConsoleW intact.
    EXPECT_TRUE(Contains(screen, "a.ac3: Decoding completed：0:00:0")) << screen;
    EXPECT_TRUE(Contains(screen, "2 succeeded, 0 failed\n")) << screen;
    // The table fits the window: its files named from their folder, each row on one line of the screen.
    EXPECT_TRUE(Contains(screen, "\nFiles in ")) << screen;
    // Three spaces after a.ac3 but two after b.eac3: the name column is padded to the longer name,
    // 6 characters plus a gap of 2.
    EXPECT_TRUE(Contains(screen, "\na.ac3   succeeded  5.1 ")) << screen;
    EXPECT_TRUE(Contains(screen, "\nb.eac3  succeeded  2.0 ")) << screen;
    EXPECT_TRUE(Contains(screen, " 6 channels: all present, 0 clipped\n")) << screen;
}

// A process named like the launcher but started elsewhere must outlive the Ctrl+C, while the
// program's own launchers end, their partial files stay as they were and nothing further starts.
// Run with one job and with two.
TEST_F(CliTest, CtrlCEndsOnlyItsOwnLaunchersAndLeavesTheFilesUnpatched) {
    // Someone else's process of the launcher's name must survive.
    const std::wstring other = folder + L"\\other";
    CreateDirectoryW(other.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(kRunnerChild.c_str(), (other + L"\\gst-launch-1.0.exe").c_str(), FALSE));
    // It must still be running at every check below.
    const PlainProcess strangerProcess(L"\"" + other + L"\\gst-launch-1.0.exe\" sleep", CREATE_NO_WINDOW);
    ASSERT_TRUE(strangerProcess.started);
    const PROCESS_INFORMATION& stranger = strangerProcess.info;
    // The processes of that name before the run; after the Ctrl+C the list must equal this again.
    const std::vector<DWORD> before = ProcessesNamed(L"gst-launch-1.0.exe");

    CopyIn(Tone(L"tone-5.1.ac3"), L"a.ac3");
    CopyIn(Tone(L"tone-2.0.eac3"), L"b.eac3");
    CopyIn(Tone(L"tone-2.0.thd"), L"c.thd");
    const struct {
        const wchar_t* jobs;
        // With --jobs 1 only a has started when Ctrl+C comes, so b and c are not run; with 2, both
        // a and b are aborted.
        size_t launchers; // running when Ctrl+C comes
        const char* statuses[3];
        const char* counts;
    } cases[] = {
        {L"1", 1, {"  aborted  ", "  not run  ", "  not run  "}, "0 succeeded, 0 failed, 1 aborted, 2 not run"},
        {L"2", 2, {"  aborted  ", "  aborted  ", "  not run  "}, "0 succeeded, 0 failed, 2 aborted, 1 not run"},
    };
    // Set before the loop and inherited by the child in both cases.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"0.1");
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.jobs));
        // The child gets a console and a process group of its own, so the event can reach it and nothing else.
        CliProcess cli({L"--jobs", c.jobs, L"--rf64", In(L"a.ac3"), In(L"b.eac3"), In(L"c.thd")},
                       CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP);
        ASSERT_TRUE(cli.started);
        const ULONGLONG start = GetTickCount64();
        // The bar of the last file expected to be running, with some progress shown, for example
        // "[2/3] [#######" for two jobs. Only then are all the expected launchers running.
        const std::string lastStarted = "[" + std::to_string(c.launchers) + "/3] [#######";
        // Polls the live standard error for up to 60 s.
        while (!Contains(cli.err->Text(), lastStarted) && GetTickCount64() - start < 60000)
            Sleep(50);
        ASSERT_TRUE(Contains(cli.err->Text(), lastStarted)) << "no progress: " << cli.err->Text();
        const size_t launchersWhileRunning = ProcessesNamed(L"gst-launch-1.0.exe").size();
        // The first 80 bytes of a's output while it is being written, compared after the abort
        // with what is left.
        const std::string headerBefore = FirstBytes(In(L"a.rf64.wav"), 80);
        // Wine delivers only CTRL_C_EVENT (as SIGINT to the group's processes), and only to processes of the
        // sender's console: the test joins the child's console for the send and leaves it at once, so that console
        // can close.
        FreeConsole();
        ASSERT_TRUE(AttachConsole(cli.process.dwProcessId)) << GetLastError();
        // Ignoring Ctrl+C in this process keeps the event from ending the test itself while it
        // shares the child's console.
        SetConsoleCtrlHandler(nullptr, TRUE);
        // With CREATE_NEW_PROCESS_GROUP the child's process id is also the id of its group, so the
        // event goes to that group.
        const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, cli.process.dwProcessId);
        // Read before FreeConsole, which could overwrite the last error.
        const DWORD sendError = GetLastError();
        FreeConsole();
        ASSERT_TRUE(sent) << sendError;

        const int exitCode = cli.Wait(30000);
        // 130 is the exit code for a run interrupted by Ctrl+C.
        EXPECT_EQ(exitCode, 130) << cli.stdoutText << cli.stderrText;
        // Counted while the run was going: exactly the expected number of launchers on top of
        // those there before.
        EXPECT_EQ(launchersWhileRunning, before.size() + c.launchers);
        const std::wstring inputs[] = {In(L"a.ac3"), In(L"b.eac3"), In(L"c.thd")};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(Contains(RowOf(cli.stdoutText, inputs[i]), c.statuses[i])) << cli.stdoutText;
        EXPECT_TRUE(Contains(cli.stdoutText, std::string(c.counts) + " (interrupted by Ctrl+C)")) << cli.stdoutText;
        EXPECT_FALSE(Contains(cli.stderrText, "[##############################] 100%"))
            << "no stopped file is shown done";
        EXPECT_EQ(ProcessesNamed(L"gst-launch-1.0.exe"), before) << "ours are gone, the stranger still runs";
        EXPECT_EQ(WaitForSingleObject(stranger.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        // Neither the header patch nor the report touched what the launchers left; no further file started.
        EXPECT_EQ(FirstBytes(In(L"a.rf64.incomplete.wav"), 80), headerBefore);
        for (const wchar_t* report : {L"a.report.json", L"b.report.json", L"c.report.json"})
            EXPECT_FALSE(Exists(In(report))) << ToUtf8(report);
        EXPECT_FALSE(Exists(In(L"c.rf64.wav")));
        for (const wchar_t* written : {L"a.rf64.wav", L"b.rf64.wav"})
            DeleteFileW(In(written).c_str());
    }
}

} // namespace
