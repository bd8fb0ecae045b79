/*
 * Checks the pure path helpers that locate and quote the launcher. LauncherPrefix yields an opened
 * quote and the folder with exactly one trailing backslash; LauncherPath appends the executable
 * name without quoting; LauncherCommand and PluginPathArgument extend a prefix and close its
 * quote. LauncherFolderOf goes from a path back to its folder, and IsLauncherFile accepts only the
 * exact executable name. Table tests report a failing row by its index, &c - cases.
 */
#include "job/launcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whether or not the folder already ends in a backslash, the prefix gets exactly one:
// "D:\\Tools\\" gives "\"D:\\Tools\\", not a doubled separator.
TEST(Launcher, QuotedPathsBeginWithOneSeparator) {
    const struct {
        const wchar_t* folder;
        const wchar_t* prefix;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\Program Files\\Dolby\\Dolby Reference Player", L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\",
         L"C:\\Program Files\\Dolby\\Dolby Reference Player\\gst-launch-1.0.exe"},
        {L"C:\\", L"\"C:\\", L"C:\\gst-launch-1.0.exe"},
        {L"D:\\Tools\\", L"\"D:\\Tools\\", L"D:\\Tools\\gst-launch-1.0.exe"},
        {L"\\\\server\\share", L"\"\\\\server\\share\\", L"\\\\server\\share\\gst-launch-1.0.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LauncherPrefix(c.folder), c.prefix) << "case " << (&c - cases);
        EXPECT_EQ(LauncherPath(c.folder), c.path) << "case " << (&c - cases);
    }
}

TEST(Launcher, CommandAndPluginArgumentCloseTheirQuotes) {
    // The space and the non-ASCII folder name stay inside the one quoted argument, because the
    // quote closes only after the file or folder name.
    const std::wstring prefix = LauncherPrefix(L"D:\\\u5DE5\u5177\\DRP 1");
    EXPECT_EQ(LauncherCommand(prefix), L"\"D:\\\u5DE5\u5177\\DRP 1\\gst-launch-1.0.exe\"");
    EXPECT_EQ(PluginPathArgument(prefix), L"\"D:\\\u5DE5\u5177\\DRP 1\\gst-plugins\"");
    // A drive root yields "C:\\gst-launch-1.0.exe", with a single separator.
    EXPECT_EQ(LauncherCommand(LauncherPrefix(L"C:\\")), L"\"C:\\gst-launch-1.0.exe\"");
    EXPECT_EQ(PluginPathArgument(LauncherPrefix(L"C:\\")), L"\"C:\\gst-plugins\"");
}

// A drive root keeps its backslash ("C:\\", not "C:"), other folders lose any trailing one, a dot
// in a folder name is not mistaken for an extension, and a bare name or empty path gives an empty
// folder.
TEST(LauncherFolderOf, KeepsTheFolderAndADriveRootsSeparator) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\Program Files\\Dolby\\Dolby Reference Player\\gst-launch-1.0.exe",
         L"C:\\Program Files\\Dolby\\Dolby Reference Player"},
        {L"D:\\\u5DE5\u5177\\DRP 1\\gst-launch-1.0.exe", L"D:\\\u5DE5\u5177\\DRP 1"},
        {L"C:\\gst-launch-1.0.exe", L"C:\\"},
        {L"z:\\gst-launch-1.0.exe", L"z:\\"},
        {L"\\\\server\\share\\gst-launch-1.0.exe", L"\\\\server\\share"},
        {L"C:\\a\\b\\", L"C:\\a\\b"},
        {L"C:\\a.b\\c", L"C:\\a.b"},
        {L"gst-launch-1.0.exe", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LauncherFolderOf(c.path), c.folder) << "case " << (&c - cases);
}

// Only the last component counts, and it must match exactly, case included: uppercase, a trailing
// blank, an added extension or prefix, or the name used as a folder are all rejected.
TEST(IsLauncherFile, NameMustMatchExactly) {
    const struct {
        const wchar_t* path;
        bool expected;
    } cases[] = {
        {L"C:\\Program Files\\Dolby\\gst-launch-1.0.exe", true},
        {L"C:\\gst-launch-1.0.exe", true},
        {L"\\\\server\\share\\gst-launch-1.0.exe", true},
        {L"gst-launch-1.0.exe", true},
        {L"C:\\x\\GST-LAUNCH-1.0.EXE", false},
        {L"C:\\x\\gst-launch-1.0.exe.lnk", false},
        {L"C:\\x\\my-gst-launch-1.0.exe", false},
        {L"C:\\x\\gst-launch-1.0.exe ", false},
        {L"C:\\gst-launch-1.0.exe\\ffmpeg.exe", false},
        {L"C:\\x\\", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLauncherFile(c.path), c.expected) << "case " << (&c - cases);
}

} // namespace
