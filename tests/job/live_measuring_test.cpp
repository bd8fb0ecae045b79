// Measuring while the launcher writes: a completed job's figures are exactly those of measuring its files afterwards,
// whatever the files hold and whatever became of them while they were written.
#include "job/job_fixture.h"

#include <atomic>

#include "job/decode_job.h"
#include "job/plan_measuring.h"
#include "verify/measuring.h"

namespace {

// Every figure, to the last bit: following the files must give the figures of reading them afterwards, not close ones.
void ExpectSameFigures(const VerificationReport& live, const VerificationReport& after) {
    ASSERT_EQ(live.channels.size(), after.channels.size());
    for (size_t i = 0; i < live.channels.size(); ++i) {
        const ChannelFigures& a = live.channels[i];
        const ChannelFigures& b = after.channels[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.read, b.read);
        EXPECT_EQ(a.peakDbfs, b.peakDbfs);
        EXPECT_EQ(a.rmsDbfs, b.rmsDbfs);
        EXPECT_EQ(a.clipped, b.clipped);
        EXPECT_EQ(a.durationSeconds, b.durationSeconds);
        EXPECT_EQ(a.inputRmsDbfs, b.inputRmsDbfs);
        EXPECT_EQ(a.silent, b.silent);
        EXPECT_EQ(a.shortened, b.shortened);
        EXPECT_EQ(a.swappedWith, b.swappedWith);
        EXPECT_EQ(a.misrouted, b.misrouted);
        EXPECT_EQ(a.comparedRmsDbfs, b.comparedRmsDbfs);
        EXPECT_EQ(a.offsetSamples, b.offsetSamples);
        EXPECT_EQ(a.offsetSteady, b.offsetSteady);
        EXPECT_EQ(a.spanFaults.size(), b.spanFaults.size());
    }
    EXPECT_EQ(live.inputDurationSeconds, after.inputDurationSeconds);
    EXPECT_EQ(live.spans.size(), after.spans.size());
    EXPECT_EQ(live.levelsCompared, after.levelsCompared);
    ASSERT_EQ(live.header.has_value(), after.header.has_value());
    if (live.header) {
        EXPECT_EQ(live.header->Matches(), after.header->Matches());
        EXPECT_EQ(live.header->mask, after.header->mask);
    }
}

std::optional<VerificationReport> MeasuredAfterwards(const DecodeJob& job) {
    const std::atomic<bool> never{false};
    return MeasureOutputs(PlanMeasuring(job.Snapshot(), job.Command()), never);
}

size_t FilesOf(const DecodeJob& job) {
    return job.Snapshot().settings.rf64Enabled ? 1 : job.Command().channelFiles.size();
}

class LiveMeasuringTest : public DecodeJobTest {};

// The stand-in paced so that the files grow over half a second; each job runs twice, the second time over the first
// one's files, which are not the launcher's until it has rewritten them.
TEST_F(LiveMeasuringTest, StandInJobsFollowedWhileWrittenGiveTheFiguresOfMeasuringAfterwards) {
    const struct {
        const char* name;
        std::wstring input;
        bool rf64;
        int bits;
        const char* layout;
    } cases[] = {
        {"AC-3 5.1 as 16-bit WAV files", Tone(L"levels-5.1.ac3"), false, 16, ""},
        {"AC-3 5.1 as a 32-bit RF64 file", Tone(L"levels-5.1.ac3"), true, 32, ""},
        {"Atmos 7.1.4 as a 24-bit RF64 file", Media(L"eac3-atmos.eac3"), true, 24, "7.1.4"},
        {"AC-3 in MKA as 24-bit WAV files", Tone(L"tone-5.1-ac3.mka"), false, 24, ""},
    };
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"4");
    for (const auto& c : cases) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(std::string(c.name) + (run ? ", over the last job's files" : ""));
            DecodeJob job(SnapshotFor(c.input, c.rf64, c.bits, c.layout));
            job.Run({});
            ASSERT_TRUE(job.Succeeded()) << ToUtf8(job.Completion().text);
            ASSERT_TRUE(job.Figures());
            EXPECT_EQ(job.FilesFollowed(), FilesOf(job));
            const auto after = MeasuredAfterwards(job);
            ASSERT_TRUE(after);
            ExpectSameFigures(*job.Figures(), *after);
            EXPECT_EQ(job.Figures()->warnings, after->warnings);
        }
        RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
}

// A scripted launcher writes given files as the launcher does (placeholder header, samples in pieces, real header), so
// that each fault the rules must name reaches measuring while the files grow.
TEST_F(LiveMeasuringTest, WhatTheLauncherWroteAndWhatBecameOfItWhileWrittenIsReported) {
    Drop(Tone(L"levels-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    SetBits(16);
    ASSERT_EQ(RunJob().boxes.size(), 1u);
    std::vector<std::wstring> targets;
    std::vector<std::string> pristine;
    for (const auto& file : Page().Job()->Command().channelFiles) {
        targets.push_back(file.path);
        pristine.push_back(ReadAll(file.path));
    }
    const std::wstring sources = folder + L"\\sources";
    CreateDirectoryW(sources.c_str(), nullptr);
    InstallScriptedLauncher();
    // L's samples twice over, made beside the files and moved over L: under its name a larger file than L ever was.
    const std::wstring longerL = sources + L"\\longer-L.wav";
    std::string longer = pristine[0] + pristine[0].substr(DataOffset(pristine[0]));
    const auto putLe32 = [&](size_t at, size_t value) {
        for (size_t i = 0; i < 4; ++i)
            longer[at + i] = static_cast<char>(value >> (8 * i));
    };
    putLe32(4, longer.size() - 8);
    putLe32(DataOffset(longer) - 4, longer.size() - DataOffset(longer));
    ASSERT_TRUE(WriteAll(longerL, longer));

    using Files = std::vector<std::string>;
    const size_t ls = 4, rs = 5;
    const std::string success = "write:" + ToUtf8(Hex(kSuccess)) + " exit:0";
    const struct {
        const char* name;
        std::function<void(Files&)> edit;
        std::string after;   // script steps once the files are written
        const char* summary; // nullptr: the launcher failed and nothing is reported
        size_t followed;
    } cases[] = {
        {"as written", [](Files&) {}, success, "6 channels: Rs silent, as in the input, 0 clipped", 6},
        {"L and C swapped", [](Files& f) { std::swap(f[0], f[2]); }, success,
         "6 channels: Rs silent, as in the input, 0 clipped, L/C swapped", 6},
        {"R written as zeros",
         [](Files& f) {
             const size_t at = DataOffset(f[1]);
             f[1].replace(at, f[1].size() - at, f[1].size() - at, '\0');
         },
         success, "6 channels: R silent, Rs silent, as in the input, R misrouted", 6},
        {"LFE clipped three times",
         [](Files& f) { f[3].replace(DataOffset(f[3]) + 2000, 6, std::string("\xFF\x7F\x00\x80\xFF\x7F", 6)); },
         success, "6 channels: Rs silent, as in the input, LFE clipped", 6},
        {"Ls written half as long",
         [](Files& f) { f[ls].resize(DataOffset(f[ls]) + (f[ls].size() - DataOffset(f[ls])) / 2); }, success,
         "6 channels: Ls short, Rs silent, as in the input", 6},
        {"Ls truncated once written", [](Files&) {},
         "sleep:300 truncate:" + ToUtf8(targets[ls]) + "," +
             std::to_string(DataOffset(pristine[ls]) + (pristine[ls].size() - DataOffset(pristine[ls])) / 2) + " " +
             success,
         "6 channels: Ls changed while written, Ls short, Rs silent, as in the input", 5},
        {"Rs deleted once written", [](Files&) {}, "sleep:300 delete:" + ToUtf8(targets[rs]) + " " + success,
         "6 channels: Rs changed while written, Rs unreadable", 5},
        // A new file number alone tells nothing (FAT may renumber a file): the file is read again afterwards.
        {"L replaced by a longer file once written", [](Files&) {},
         "sleep:300 move:" + ToUtf8(longerL) + "," + ToUtf8(targets[0]) + " " + success,
         "6 channels: Rs silent, as in the input, 0 clipped", 5},
        {"the launcher fails once it has written", [](Files&) {}, "exit:1", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = pristine;
        c.edit(files);
        std::string grow = "grow:8,30";
        for (size_t i = 0; i < files.size(); ++i) {
            const std::wstring source = sources + L"\\" + std::to_wstring(i) + L".wav";
            ASSERT_TRUE(WriteAll(source, files[i]));
            grow += "," + ToUtf8(source) + "," + ToUtf8(targets[i]);
        }
        SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", WideFromBytes(CP_UTF8, grow + " " + c.after)->c_str());
        DecodeJob job(SnapshotFor(Tone(L"levels-5.1.ac3"), false, 16, "", folder + L"\\launcher"));
        job.Run({});
        EXPECT_EQ(job.FilesFollowed(), c.followed);
        if (!c.summary) {
            EXPECT_FALSE(job.Figures()) << "a failed launcher's files are not measured";
            EXPECT_FALSE(job.ReportWritten());
            continue;
        }
        ASSERT_TRUE(job.Figures());
        EXPECT_EQ(VerificationSummary(*job.Figures()), c.summary);
        const auto after = MeasuredAfterwards(job);
        ASSERT_TRUE(after);
        ExpectSameFigures(*job.Figures(), *after);
        const std::string report = ReadAll(job.ReportPath());
        const bool told = std::string(c.summary).find("changed while written") != std::string::npos;
        EXPECT_EQ(report.find("\"while_written\": \"") != std::string::npos, told) << report;
    }
}

// Ten minutes of noise are compared in spans only, and a channel that drops out for 40 s in the middle and one that
// starts 300 samples late are still found: the stand-in's clean job first, then its files with the faults written
// by the scripted launcher.
TEST_F(LiveMeasuringTest, ALongJobsDropoutAndLateChannelAreFoundInItsSpans) {
    const std::wstring input = Tone(L"noise-2.0-600s.ac3");
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    DecodeJob clean(SnapshotFor(input, false, 16, "2.0"));
    clean.Run({});
    ASSERT_TRUE(clean.Succeeded()) << ToUtf8(clean.Completion().text);
    ASSERT_TRUE(clean.Figures());
    const VerificationReport& plain = *clean.Figures();
    EXPECT_EQ(VerificationSummary(plain), "2 channels: all present, 0 clipped");
    EXPECT_NEAR(plain.inputDurationSeconds, 600, 0.01);
    ASSERT_GE(plain.spans.size(), 20u);
    double compared = 0;
    for (const ComparedSpan& span : plain.spans)
        compared += span.endSeconds - span.startSeconds;
    EXPECT_LE(compared, 60) << "a tenth of the input at most";
    for (const ChannelFigures& channel : plain.channels) {
        EXPECT_EQ(channel.offsetSamples, 0) << channel.name;
        EXPECT_TRUE(channel.offsetSteady) << channel.name;
    }

    const auto& outputs = clean.Command().channelFiles;
    ASSERT_EQ(outputs.size(), 2u);
    std::vector<std::string> files;
    for (const auto& file : outputs)
        files.push_back(ReadAll(file.path));
    const size_t l = 0, r = 1, rate = 32000, frame = 2;
    // R silent from 3:23 to 4:03; L 300 samples late, as long as before.
    const size_t at = DataOffset(files[r]) + 203 * rate * frame;
    files[r].replace(at, 40 * rate * frame, 40 * rate * frame, '\0');
    files[l].insert(DataOffset(files[l]), 300 * frame, '\0');
    files[l].resize(files[l].size() - 300 * frame);

    const std::wstring sources = folder + L"\\sources";
    CreateDirectoryW(sources.c_str(), nullptr);
    InstallScriptedLauncher();
    std::string grow = "grow:4,10";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring source = sources + L"\\" + std::to_wstring(i) + L".wav";
        ASSERT_TRUE(WriteAll(source, files[i]));
        grow += "," + ToUtf8(source) + "," + ToUtf8(outputs[i].path);
    }
    files.clear();
    const std::string success = "write:" + ToUtf8(Hex(kSuccess)) + " exit:0";
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", WideFromBytes(CP_UTF8, grow + " " + success)->c_str());
    DecodeJob job(SnapshotFor(input, false, 16, "2.0", folder + L"\\launcher"));
    job.Run({});
    ASSERT_TRUE(job.Figures());
    EXPECT_EQ(job.FilesFollowed(), 2u);
    const VerificationReport& found = *job.Figures();
    EXPECT_EQ(VerificationSummary(found), "2 channels: R silent 0:03:30-0:04:03, L 300 samples late");
    EXPECT_EQ(found.warnings, (std::vector<std::string>{"L starts 300 samples late against the input",
                                                        "R is silent 0:03:30-0:04:03 where the input has sound"}));
    EXPECT_EQ(found.channels[l].offsetSamples, 300);
    EXPECT_TRUE(found.channels[l].offsetSteady);
    EXPECT_EQ(found.channels[r].offsetSamples, 0) << "R's spans of sound show it in step";
    EXPECT_FALSE(found.channels[r].misrouted) << "40 s of ten minutes leave R's level as a whole the input's";
    const std::string report = ReadAll(job.ReportPath());
    EXPECT_NE(report.find("\"offset_samples\": 300"), std::string::npos) << report.substr(0, 4000);
    const auto after = MeasuredAfterwards(job);
    ASSERT_TRUE(after);
    ExpectSameFigures(found, *after);
    EXPECT_EQ(found.warnings, after->warnings);
}

// Files the launcher never touched (a launcher that only says it completed) are read after it, as they are.
TEST_F(LiveMeasuringTest, FilesTheLauncherLeftAloneAreMeasuredAfterIt) {
    Drop(Tone(L"levels-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    SetBits(16);
    ASSERT_EQ(RunJob().boxes.size(), 1u);
    InstallScriptedLauncher();
    SetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", (Write(kSuccess) + L"exit:0").c_str());
    DecodeJob job(SnapshotFor(Tone(L"levels-5.1.ac3"), false, 16, "", folder + L"\\launcher"));
    job.Run({});
    ASSERT_TRUE(job.Figures());
    EXPECT_EQ(job.FilesFollowed(), 0u);
    EXPECT_EQ(VerificationSummary(*job.Figures()), "6 channels: Rs silent, as in the input, 0 clipped");
    const auto after = MeasuredAfterwards(job);
    ASSERT_TRUE(after);
    ExpectSameFigures(*job.Figures(), *after);
}

// Measuring's threads stay below the launcher while it runs and are back at normal priority once it has ended, as the
// job goes on to its result: what is left of measuring is then what the user waits for.
TEST_F(LiveMeasuringTest, ThreadsRunBelowTheLauncherUntilItHasEnded) {
    // At real time, so that the runner reports the launcher's progress while it runs, not only its end.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"1");
    DecodeJob job(SnapshotFor(Tone(L"levels-5.1.ac3")));
    std::vector<std::vector<int>> whileRunning;
    std::vector<int> once;
    JobEvents events;
    events.progress = [&](int, bool) { whileRunning.push_back(job.MeasuringPriorities()); };
    events.finished = [&] { once = job.MeasuringPriorities(); };
    job.Run(events);
    ASSERT_TRUE(job.Succeeded()) << ToUtf8(job.Completion().text);
    ASSERT_GE(whileRunning.size(), 2u) << "the paced launcher reports progress as it goes";
    for (const std::vector<int>& seen : whileRunning)
        EXPECT_EQ(seen, (std::vector<int>{THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_LOWEST}));
    EXPECT_EQ(once, (std::vector<int>{THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL}));
    EXPECT_EQ(job.FilesFollowed(), FilesOf(job));
}

} // namespace
