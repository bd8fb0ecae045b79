/*
 * Checks the naming rules against the names BuildPipelineCommand itself produces, so the rules and
 * the job's files cannot disagree. IsWrittenFileSuffix covers every file a job leaves (reports,
 * extracted streams, incomplete names and the WAV outputs), while IsOutputFileSuffix covers only
 * the launcher's finished WAV files. RemoveExtension is checked against a table and, on Windows,
 * against the shell's PathRemoveExtensionW, and DefaultOutputPath builds the .wavs name from the
 * input.
 */
#include "job/output_names.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shlwapi.h>
#endif

#include "job/command_builder.h"
#include "job/launcher.h"

namespace {

// Casts each wide unit to char; used only to label failures.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

TEST(OutputNames, EveryFileAJobWritesIsKnownForOneAndNothingElse) {
    // The builder's own names, so the rule cannot drift from what a job writes.
    JobSettings settings;
    settings.outputPath = L"D:\\Rips\\ep1.wavs";
    // Sixteen channel names, so the per-channel command must name sixteen files.
    settings.layout = {
        "9.1.6",
        0,
        {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr"}};
    settings.toolCommand = LauncherCommand(LauncherPrefix(kDefaultLauncherFolder));
    settings.pluginPrefix = LauncherPrefix(kDefaultLauncherFolder);
    const PipelineCommand perChannel = BuildPipelineCommand(settings);
    // The same settings with RF64 on give the single-file command, so both writing modes are
    // checked.
    settings.rf64Enabled = true;
    const PipelineCommand rf64 = BuildPipelineCommand(settings);
    ASSERT_EQ(perChannel.channelFiles.size(), 16u);
    for (const PipelineCommand* command : {&perChannel, &rf64}) {
        for (const std::wstring& file : WrittenFiles(*command)) {
            // rfind(..., 0) == 0 is a starts-with test; the rest of the name must then be an
            // output suffix.
            ASSERT_EQ(file.rfind(command->outputBase, 0), 0u) << Narrow(file);
            EXPECT_TRUE(IsOutputFileSuffix(file.substr(command->outputBase.size()))) << Narrow(file);
        }
    }
    // The index is zero-based and printed one-based with at least two digits: 9 becomes "10".
    EXPECT_EQ(ChannelFileSuffix(9, "Rw"), L".10_Rw.wav");
    // ".incomplete" goes before the final ".wav", and the dots in the folder name "Rips v1.2" are
    // left alone.
    EXPECT_EQ(IncompleteName(L"D:\\Rips v1.2\\movie.01_L.wav"), L"D:\\Rips v1.2\\movie.01_L.incomplete.wav");
    EXPECT_EQ(IncompleteName(L"D:\\Rips\\movie.rf64.wav"), L"D:\\Rips\\movie.rf64.incomplete.wav");

    // The table shows that channel numbers need at least two digits, channel names must be
    // non-empty and contain no blank, reports and incomplete names match in any case, and
    // incomplete names count as written but never as output.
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
        {L".01_L.incomplete.wav", true, false},
        {L".rf64.INCOMPLETE.wav", true, false},
        {L".incomplete.wav", false, false},
        {L".01_L.incomplete", false, false},
        {L".report.incomplete.json", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWrittenFileSuffix(c.suffix), c.written) << Narrow(c.suffix);
        EXPECT_EQ(IsOutputFileSuffix(c.suffix), c.output) << Narrow(c.suffix);
    }
}

// Shared by both RemoveExtension tests, so the shell comparison covers every row.
const struct {
    const wchar_t* path;
    const wchar_t* expected;
} kExtensions[] = {
    {L"D:\\Rips\\movie.wavs", L"D:\\Rips\\movie"},
    {L"D:\\a.b\\movie", L"D:\\a.b\\movie"},
    {L"movie", L"movie"},
    {L"movie.", L"movie"},
    {L".wavs", L""},
    {L"a.b.c", L"a.b"},
    {L"D:\\x.y\\", L"D:\\x.y\\"},
    {L"movie.part 1", L"movie.part 1"},
    {L"my movie.wavs", L"my movie"},
    {L"dir.d/file", L"dir.d/file"},
    {L"D:/rips.v2/movie", L"D:/rips.v2/movie"},
    {L"D:/rips.v2/movie.wavs", L"D:/rips.v2/movie"},
    {L"D:\\a.b/c", L"D:\\a.b/c"},
    {L"D:/a.b\\c", L"D:/a.b\\c"},
    {L"x.y/", L"x.y/"},
    {L"", L""},
};

// Only the last dot of the last component counts: dots in folders are ignored, a trailing dot is
// removed, ".wavs" alone becomes empty, and a dot followed by a blank ("movie.part 1") is not an
// extension.
TEST(RemoveExtension, DropsOnlyTheLastExtensionOfTheLastComponent) {
    for (const auto& c : kExtensions)
        EXPECT_EQ(RemoveExtension(c.path), c.expected) << "case " << (&c - kExtensions);
}

#ifdef _WIN32
// The output base must match what the shell itself would strip, once slashes are read as the backslashes Windows
// takes them for (the shell's own function ignores them).
TEST(RemoveExtension, AgreesWithTheShell) {
    for (const auto& c : kExtensions) {
        // Resizing to MAX_PATH gives the in-place shell call a full buffer, and c_str() below
        // compares only up to the terminator it leaves.
        std::wstring buffer = ReplaceAll(c.path, L"/", L"\\");
        buffer.resize(MAX_PATH);
        PathRemoveExtensionW(buffer.data());
        EXPECT_EQ(ReplaceAll(RemoveExtension(c.path), L"/", L"\\"), buffer.c_str()) << "case " << (&c - kExtensions);
    }
}
#endif

TEST(DefaultOutputPath, NamesTheOutputAfterTheInputBesideItOrInTheFolderGiven) {
    const struct {
        const wchar_t* input;
        const wchar_t* folder;
        const wchar_t* output;
    } cases[] = {
        {L"D:\\Rips\\movie.thd", L"", L"D:\\Rips\\movie.wavs"},
        {L"D:\\Rips\\movie.thd", L"E:\\stems", L"E:\\stems\\movie.wavs"},
        {L"D:\\Rips\\movie.thd", L"E:\\", L"E:\\movie.wavs"},
        {L"D:/Rips.v2/Concert (AC-3 5.1).mka", L"", L"D:/Rips.v2/Concert (AC-3 5.1).wavs"},
        // The extension the shell sees: none when a blank follows the last dot.
        {L"D:\\Rips\\movie.part 1", L"", L"D:\\Rips\\movie.part 1.wavs"},
        {L"D:movie.ac3", L"", L"D:movie.wavs"},
        {L"movie.ac3", L"", L"movie.wavs"},
        {L"\\\\?\\D:\\\u5DE5\u5177\\a.b.eac3", L"", L"\\\\?\\D:\\\u5DE5\u5177\\a.b.wavs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultOutputPath(c.input, c.folder), c.output) << "case " << (&c - cases);
}

} // namespace
