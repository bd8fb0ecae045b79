#include "job/output_names.h"

#include <gtest/gtest.h>

#include <string>

#include "job/command_builder.h"
#include "job/launcher.h"

namespace {

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

TEST(OutputNames, EveryFileAJobWritesIsKnownForOneAndNothingElse) {
    // The builder's own names, so the rule cannot drift from what a job writes.
    JobSettings settings;
    settings.outputPath = L"D:\\Rips\\ep1.wavs";
    settings.layout = {
        "9.1.6",
        0,
        {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr"}};
    settings.toolCommand = LauncherCommand(LauncherPrefix(kDefaultLauncherFolder));
    settings.pluginPrefix = LauncherPrefix(kDefaultLauncherFolder);
    const PipelineCommand perChannel = BuildPipelineCommand(settings);
    settings.rf64Enabled = true;
    const PipelineCommand rf64 = BuildPipelineCommand(settings);
    ASSERT_EQ(perChannel.channelFiles.size(), 16u);
    for (const PipelineCommand* command : {&perChannel, &rf64}) {
        for (const std::wstring& file : WrittenFiles(*command)) {
            ASSERT_EQ(file.rfind(command->outputBase, 0), 0u) << Narrow(file);
            EXPECT_TRUE(IsOutputFileSuffix(file.substr(command->outputBase.size()))) << Narrow(file);
        }
    }
    EXPECT_EQ(ChannelFileSuffix(9, "Rw"), L".10_Rw.wav");

    const struct {
        const wchar_t* suffix;
        bool written;
        bool output; // the launcher's own files, of which a job names those it did not write
    } cases[] = {
        {L".report.json", true, false},
        {L".REPORT.JSON", true, false},
        {L".report.html", true, false},
        {L".rf64.wav", true, true},
        {L".extracted-1.thd", true, false},
        {L".extracted-12.eac3", true, false},
        {L".01_LFE.wav", true, true},
        {L".123_L.wav", true, true},
        {L".1_L.wav", false, false},
        {L".01_.wav", false, false},
        {L".01_L.wav.bak", false, false},
        {L".01_L R.wav", false, false},
        {L".extracted.thd", false, false},
        {L".extracted-x.thd", false, false},
        {L".extracted-1", false, false},
        {L".report.json.txt", false, false},
        {L".thd", false, false},
        {L".wav", false, false},
        {L"", false, false},
        {L"-extra.01_L.wav", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWrittenFileSuffix(c.suffix), c.written) << Narrow(c.suffix);
        EXPECT_EQ(IsOutputFileSuffix(c.suffix), c.output) << Narrow(c.suffix);
    }
}

} // namespace
