#include "settings/registry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RegistryValueText, StopsAtTheFirstTerminatorOrTheEnd) {
    const struct {
        std::wstring data; // copied to a buffer of exactly its size
        const wchar_t* expected;
    } cases[] = {
        {std::wstring(L"D:\\DRP\0", 7), L"D:\\DRP"},
        {std::wstring(L"D:\\DRP\0\0\0", 9), L"D:\\DRP"},
        {std::wstring(L"D:\\DRP\0junk", 11), L"D:\\DRP"},
        {L"D:\\DRP", L"D:\\DRP"},
        {std::wstring(L"D:\\\u5DE5\u5177\\DRP 1\0", 12), L"D:\\\u5DE5\u5177\\DRP 1"},
        {std::wstring(L"\0D:\\DRP", 7), L""},
        {L"x", L"x"},
    };
    for (const auto& c : cases) {
        // Exactly sized on the heap: a value stored without terminator must not be read past its end.
        const std::vector<wchar_t> buffer(c.data.begin(), c.data.end());
        EXPECT_EQ(RegistryValueText(buffer.data(), buffer.size()), c.expected) << "case " << (&c - cases);
    }
}

TEST(RegistryValueText, NothingToRead) {
    const wchar_t data[] = L"D:\\DRP";
    EXPECT_EQ(RegistryValueText(nullptr, 0), L"");
    EXPECT_EQ(RegistryValueText(nullptr, 5), L"");
    EXPECT_EQ(RegistryValueText(data, 0), L"");
    EXPECT_EQ(RegistryValueText(data, 2), L"D:");
}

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
