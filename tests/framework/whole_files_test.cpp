#include "framework/whole_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/paths.h"
#include "support/test_folder.h"

namespace {

void Put(const std::wstring& path, const std::string& text) {
    ASSERT_EQ(kavrel::WriteFileWhole(path, text), static_cast<DWORD>(ERROR_SUCCESS));
}

std::string Read(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(kavrel::LongPathForm(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(none)";
    std::string text(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

// Everything in `folder` but `keep`: what a write or a removal left behind.
std::vector<std::wstring> Leftovers(const std::wstring& folder, const std::wstring& keep) {
    std::vector<std::wstring> names;
    for (const std::wstring& name : kavrel::FileNamesMatching(folder + L"\\*"))
        if (name != keep)
            names.push_back(name);
    return names;
}

HANDLE OpenShared(const std::wstring& path, DWORD sharing) {
    return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A write that fails part-way, whichever way, leaves the earlier file as it was (or no file where there was none),
// and nothing beside it.
TEST(WriteFileWhole, AFailedWriteLeavesTheEarlierFileOrNone) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring path = folder + L"\\movie.report.json";
    const auto halfThenFull = [](HANDLE file) -> DWORD {
        DWORD written = 0;
        WriteFile(file, "{\"half\": ", 9, &written, nullptr);
        return ERROR_DISK_FULL;
    };
    EXPECT_EQ(kavrel::WriteFileWhole(path, halfThenFull), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(Read(path), "(none)");
    Put(path, "{\"earlier\": true}");
    EXPECT_EQ(kavrel::WriteFileWhole(path, halfThenFull), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(Read(path), "{\"earlier\": true}");
    EXPECT_EQ(Leftovers(folder, L"movie.report.json"), std::vector<std::wstring>());
    Put(path, "{\"later\": true}");
    EXPECT_EQ(Read(path), "{\"later\": true}");
    EXPECT_EQ(Leftovers(folder, L"movie.report.json"), std::vector<std::wstring>());
    RemoveTree(folder);
}

// A reader that shares deletion (a viewer, an indexer) sees the earlier file to its end and the next reader the new
// one; one that does not share it keeps the earlier file, and the write says so.
TEST(WriteFileWhole, AReaderKeepsWhatItOpened) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring path = folder + L"\\movie.report.html";
    Put(path, "earlier");
    const HANDLE viewer = OpenShared(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(kavrel::WriteFileWhole(path, std::string("later")), static_cast<DWORD>(ERROR_SUCCESS));
    char seen[16] = {};
    DWORD read = 0;
    ReadFile(viewer, seen, sizeof seen, &read, nullptr);
    CloseHandle(viewer);
    EXPECT_EQ(std::string(seen, read), "earlier");
    EXPECT_EQ(Read(path), "later");
    const HANDLE locker = OpenShared(path, FILE_SHARE_READ);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    EXPECT_NE(kavrel::WriteFileWhole(path, std::string("refused")), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(locker);
    EXPECT_EQ(Read(path), "later");
    EXPECT_EQ(Leftovers(folder, L"movie.report.html"), std::vector<std::wstring>());
    RemoveTree(folder);
}

// Removed while a viewer holds it, a file's name is free at once for the next file, even where a deleted file keeps
// its name until its last holder lets go; what cannot be removed stays under its name.
TEST(RemoveFreeingName, TheNameIsFreeAtOnceOrTheFileStays) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring path = folder + L"\\movie.report.json";
    EXPECT_EQ(kavrel::RemoveFreeingName(path), static_cast<DWORD>(ERROR_SUCCESS)) << "no file is as good as removed";
    Put(path, "earlier");
    const HANDLE viewer = OpenShared(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(kavrel::RemoveFreeingName(path), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(kavrel::PathExists(path));
    const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "the name is still taken: " << GetLastError();
    CloseHandle(made);
    CloseHandle(viewer);
    DeleteFileW(path.c_str());
    EXPECT_EQ(Leftovers(folder, L""), std::vector<std::wstring>());

    Put(path, "kept");
    const HANDLE locker = OpenShared(path, FILE_SHARE_READ);
    EXPECT_EQ(kavrel::RemoveFreeingName(path), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(locker);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(kavrel::RemoveFreeingName(path), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Read(path), "kept");
    EXPECT_EQ(Leftovers(folder, L"movie.report.json"), std::vector<std::wstring>());
    RemoveTree(folder);
}

} // namespace
