/*
 * Checks the kavrel path helpers, first against fixed tables of input and expected string, then
 * against a scratch folder on disk. FullPathName and LongPathForm are compared as plain strings.
 * CreateFolders and IdentityOf are checked by creating real files and folders there, and the
 * results are confirmed through GetFileAttributesW. Each disk test makes a fresh folder and
 * removes it through its long form at the end, so trees deeper than MAX_PATH are removed too.
 */
#include "framework/paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/test_folder.h"

namespace {

const std::wstring kD = std::wstring(200, L'd');
const std::wstring kE = std::wstring(200, L'e');

// The name is streamed into each failed expectation, so a failure shows which table row broke.
struct PathCase {
    const char* name;
    std::wstring path;
    std::wstring expected;
};

TEST(FullPathName, ResolvesDotsAndSlashesAtAnyLength) {
    const std::wstring current = CurrentFolder();
    // The relative case adds a separator only when the current folder lacks one, as for a drive
    // root like C:\.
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

// Going through LongPathForm lets this check folders deeper than MAX_PATH.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(kavrel::LongPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateFolders, MakesEveryMissingFolderOrSaysItCannot) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring file = folder + L"\\file.txt";
    // CREATE_NEW fails if the name exists, so the file is surely new. It then blocks the two
    // failing cases below.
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
        // CreateFolders must return true exactly when a place is given, including when the folder
        // already exists.
        EXPECT_EQ(kavrel::CreateFolders(c.folder), !c.made.empty()) << c.name;
        if (!c.made.empty()) {
            EXPECT_TRUE(IsFolder(c.made)) << c.name;
        }
    }
    // The failed call must leave nothing behind below the file.
    EXPECT_FALSE(IsFolder(file + L"\\sub"));
    RemoveTree(kavrel::LongPathForm(folder));
}

TEST(KnownIdentity, AZeroNumberOrSerialTellsNoFilesApartAndTheTwoKindsNeverMeet) {
    const struct {
        const char* name;
        uint64_t serial;
        uint64_t index;
        // With index 0, a nonzero high part alone is enough to make the identity known, as the
        // ReFS row shows.
        uint64_t indexHigh;
        bool wide;
        bool known;
    } cases[] = {
        {"NTFS", 0x1122334455667788ull, 0x0005000000001234ull, 0, true, true},
        {"ReFS, beyond 64 bits", 0x1122334455667788ull, 0, 7, true, true},
        {"the older call", 0x55667788u, 0x0005000000001234ull, 0, false, true},
        {"every file numbered 0", 0x55667788u, 0, 0, true, false},
        {"every file numbered 0, older call", 0x55667788u, 0, 0, false, false},
        {"a volume without serial", 0, 0x1234, 0, false, false},
        {"neither", 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        const auto identity = kavrel::KnownIdentity(c.serial, c.index, c.indexHigh, c.wide);
        ASSERT_EQ(identity.has_value(), c.known) << c.name;
    }
    // One file of one volume, by the two calls: the serials differ, so the kinds are never compared.
    const auto wide = kavrel::KnownIdentity(0x1122334455667788ull, 0x1234, 0, true);
    const auto narrow = kavrel::KnownIdentity(0x55667788u, 0x1234, 0, false);
    // Same numbers as the wide identity and only the kind differs, so equality must still fail.
    const auto narrowSameSerial = kavrel::KnownIdentity(0x1122334455667788ull, 0x1234, 0, false);
    EXPECT_FALSE(*wide == *narrow);
    EXPECT_FALSE(*wide == *narrowSameSerial);
    // Exactly one ordering must hold, so a sorted container keeps the two as separate keys.
    EXPECT_TRUE((*wide < *narrowSameSerial) != (*narrowSameSerial < *wide)) << "ordered apart, never equivalent";
}

TEST(IdentityOf, OneFileByAnySpelling) {
    const std::wstring folder = FreshTestFolder(L"ombrivox-framework-");
    const std::wstring file = folder + L"\\Movie.ac3";
    const HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    const auto identity = kavrel::IdentityOf(file);
    ASSERT_TRUE(identity.has_value());
    // A different letter case and a detour through a missing sub folder must still name the same
    // file.
    EXPECT_EQ(kavrel::IdentityOf(folder + L"\\sub\\..\\MOVIE.AC3"), identity);
    EXPECT_EQ(kavrel::IdentityOf(kavrel::LongPathForm(folder + L"\\" + kD + L"\\..\\movie.ac3")), identity);
    // The folder holding the file has an identity of its own.
    EXPECT_FALSE(kavrel::IdentityOf(folder) == identity);
    EXPECT_FALSE(kavrel::IdentityOf(folder + L"\\missing.ac3").has_value());
    RemoveTree(kavrel::LongPathForm(folder));
}

} // namespace
