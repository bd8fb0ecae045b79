#include "framework/paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/test_folder.h"

namespace {

const std::wstring kD = std::wstring(200, L'd');
const std::wstring kE = std::wstring(200, L'e');

struct PathCase {
    const char* name;
    std::wstring path;
    std::wstring expected;
};

TEST(FullPathName, ResolvesDotsAndSlashesAtAnyLength) {
    const std::wstring current = CurrentFolder();
    const PathCase cases[] = {
        {"dots", L"C:\\a\\.\\b\\..\\c.wavs", L"C:\\a\\c.wavs"},
        {"slashes", L"C:/rips.v2/movie", L"C:\\rips.v2\\movie"},
        {"share", L"\\\\server\\share\\a\\..\\b", L"\\\\server\\share\\b"},
        {"share with slashes", L"//server/share/a/./b", L"\\\\server\\share\\a\\b"},
        {"relative", L"x\\..\\movie", current + (current.back() == L'\\' ? L"" : L"\\") + L"movie"},
        {"over MAX_PATH", L"C:\\" + kD + L"\\" + kE + L"\\x\\..\\movie", L"C:\\" + kD + L"\\" + kE + L"\\movie"},
        {"long form taken literally", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        {"empty", L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavrel::FullPathName(c.path), c.expected) << c.name;
}

TEST(LongPathForm, PrefixesOnlyTheNormalisedFormOfALongPath) {
    const PathCase cases[] = {
        {"short", L"C:\\a\\..\\b.wav", L"C:\\b.wav"},
        {"long with dots", L"C:\\" + kD + L"\\" + kE + L"\\x\\..\\.\\m.wav",
         L"\\\\?\\C:\\" + kD + L"\\" + kE + L"\\m.wav"},
        {"long with slashes", L"C:/" + kD + L"/" + kE + L"/m.wav", L"\\\\?\\C:\\" + kD + L"\\" + kE + L"\\m.wav"},
        {"long share", L"//server/share/" + kD + L"/x/../" + kE, L"\\\\?\\UNC\\server\\share\\" + kD + L"\\" + kE},
        {"short only after resolving", L"C:\\" + kD + L"\\" + kE + L"\\..\\..\\m.wav", L"C:\\m.wav"},
        // CreateDirectoryW refuses a plain path from 248 characters on.
        {"folder within CreateDirectoryW's limit", L"C:\\" + std::wstring(244, L'f'),
         L"C:\\" + std::wstring(244, L'f')},
        {"folder past CreateDirectoryW's limit", L"C:\\" + std::wstring(245, L'f'),
         L"\\\\?\\C:\\" + std::wstring(245, L'f')},
        {"already long form", L"\\\\?\\C:\\" + kD + L"\\..\\" + kE, L"\\\\?\\C:\\" + kD + L"\\..\\" + kE},
        {"empty", L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavrel::LongPathForm(c.path), c.expected) << c.name;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(kavrel::LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateFolders, MakesEveryMissingFolderOrSaysItCannot) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring file = folder + L"\\file.txt";
    const HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    const struct {
        const char* name;
        std::wstring folder;
        std::wstring made; // where the folder must then be; empty when the call must fail
    } cases[] = {
        {"existing", folder, folder},
        {"nested", folder + L"\\a\\b\\c", folder + L"\\a\\b\\c"},
        {"trailing separator", folder + L"\\t\\", folder + L"\\t"},
        {"slashes and dots", folder + L"/s/x/.././b", folder + L"\\s\\b"},
        {"over MAX_PATH", folder + L"\\" + kD + L"\\" + kE + L"\\x\\..\\m", folder + L"\\" + kD + L"\\" + kE + L"\\m"},
        {"a file", file, L""},
        {"below a file", file + L"\\sub", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kavrel::CreateFolders(c.folder), !c.made.empty()) << c.name;
        if (!c.made.empty()) {
            EXPECT_TRUE(IsFolder(c.made)) << c.name;
        }
    }
    EXPECT_FALSE(IsFolder(file + L"\\sub"));
    RemoveTree(kavrel::LongPathForm(folder));
}

TEST(KnownIdentity, AZeroNumberOrSerialTellsNoFilesApart) {
    const struct {
        const char* name;
        uint32_t serial;
        uint64_t index;
        uint64_t indexHigh;
        bool known;
    } cases[] = {
        {"NTFS", 0x5678EF90u, 0x0005000000001234ull, 0, true},
        {"ReFS, beyond 64 bits", 0x5678EF90u, 0, 7, true},
        {"every file numbered 0", 0x5678EF90u, 0, 0, false},
        {"a volume without serial", 0, 0x1234, 0, false},
        {"neither", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto identity = kavrel::KnownIdentity(c.serial, c.index, c.indexHigh);
        ASSERT_EQ(identity.has_value(), c.known) << c.name;
        if (identity) {
            EXPECT_EQ(*identity, (kavrel::FileIdentity{c.serial, c.index, c.indexHigh})) << c.name;
        }
    }
}

TEST(IdentityOf, OneFileByAnySpellingAndTheSerialEveryCallGives) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring file = folder + L"\\Movie.ac3";
    const HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(created, &info));
    CloseHandle(created);
    const auto identity = kavrel::IdentityOf(file);
    ASSERT_TRUE(identity.has_value());
    // Compared with the narrow call's serial: a volume is never one number here and another in a fallback.
    EXPECT_EQ(identity->volume, info.dwVolumeSerialNumber);
    EXPECT_EQ(identity->index & 0xFFFFFFFFu, info.nFileIndexLow);
    EXPECT_EQ(kavrel::IdentityOf(folder + L"\\sub\\..\\MOVIE.AC3"), identity);
    EXPECT_EQ(kavrel::IdentityOf(kavrel::LongPathForm(folder + L"\\" + kD + L"\\..\\movie.ac3")), identity);
    EXPECT_FALSE(kavrel::IdentityOf(folder) == identity);
    EXPECT_FALSE(kavrel::IdentityOf(folder + L"\\missing.ac3").has_value());
    RemoveTree(kavrel::LongPathForm(folder));
}

} // namespace
