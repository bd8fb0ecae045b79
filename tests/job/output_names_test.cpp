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
            EXPECT_TRUE(IsWrittenFileSuffix(file.substr(command->outputBase.size()))) << Narrow(file);
        }
    }
    EXPECT_EQ(ChannelFileSuffix(9, "Rw"), L".10_Rw.wav");

    const struct {
        const wchar_t* suffix;
        bool written;
    } cases[] = {
        {L".report.json", true},
        {L".REPORT.JSON", true},
        {L".report.html", true},
        {L".rf64.wav", true},
        {L".extracted-1.thd", true},
        {L".extracted-12.eac3", true},
        {L".01_LFE.wav", true},
        {L".123_L.wav", true},
        {L".1_L.wav", false},
        {L".01_.wav", false},
        {L".01_L.wav.bak", false},
        {L".01_L R.wav", false},
        {L".extracted.thd", false},
        {L".extracted-x.thd", false},
        {L".extracted-1", false},
        {L".report.json.txt", false},
        {L".thd", false},
        {L".wav", false},
        {L"", false},
        {L"-extra.01_L.wav", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWrittenFileSuffix(c.suffix), c.written) << Narrow(c.suffix);
}

} // namespace
