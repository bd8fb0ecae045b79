/*
 * Tests ReadRegistryString and WriteRegistryString against the real HKEY_CURRENT_USER. Written
 * texts must read back unchanged and be stored as REG_EXPAND_SZ. Values stored in other shapes by
 * other writers must read leniently. Failures must either throw a RegistryError carrying a fixed
 * message and the system status or, on read, give an empty text and report the status through an
 * out parameter. The Registry fixture gives each test its own key named after the test, and
 * helpers open that key, read raw stored bytes, and capture a thrown text or status.
 */
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/registry_key.h"
#include "support/dangling_key_link.h"

namespace {

constexpr wchar_t kTestRoot[] = L"Software\\Ombrivox Tests";
// A folder with two non-ASCII characters, to check that UTF-16 text round-trips.
const std::wstring kChineseFolder = L"D:\\\u5DE5\u5177\\DRP 1";

struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Each test works under its own key below kTestRoot, removed before and after it; the program's key is never touched.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        subKey = std::wstring(kTestRoot) + L"\\" + std::wstring(name.begin(), name.end());
        // Removing the key first keeps a key left by an earlier run from changing the result.
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
    }

    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
        // Succeeds only once no test key is left below it.
        RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);
    }

    UniqueRegistryKey OpenTestKey() const {
        HKEY key = nullptr;
        // EXPECT rather than ASSERT, as gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return UniqueRegistryKey(key);
    }

    StoredValue Stored(const wchar_t* name) const {
        const UniqueRegistryKey key = OpenTestKey();
        StoredValue value;
        DWORD bytes = 0;
        // The first query passes no buffer and gets the type and the byte size; the second fills a
        // buffer of that size.
        EXPECT_EQ(RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &bytes), ERROR_SUCCESS);
        value.bytes.resize(bytes);
        EXPECT_EQ(RegQueryValueExW(key.get(), name, nullptr, nullptr, value.bytes.data(), &bytes), ERROR_SUCCESS);
        return value;
    }

    std::wstring subKey;
};

// Returns the what() text of a std::runtime_error thrown by action, or "nothing thrown"; other
// exceptions pass through.
std::string FailureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "nothing thrown";
}

TEST_F(Registry, MissingKeyOrValueReadsEmpty) {
    EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), L"");
    // A sibling value under the same key must not be picked up.
    WriteRegistryString(subKey, L"other", L"D:\\DRP");
    EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), L"");
    // A key that does not exist also reads as empty instead of throwing.
    EXPECT_EQ(ReadRegistryString(subKey + L"\\missing", kLauncherFolderValue), L"");
}

TEST_F(Registry, WrittenTextReadsBackExactlyAsAnExpandString) {
    const std::wstring texts[] = {
        kChineseFolder,
        L"%ProgramFiles%\\Dolby",
        L"C:\\",
        L"",
        // Far beyond any fixed path buffer.
        L"D:\\" + std::wstring(5000, L'\u5DE5'),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::Message() << "length " << text.size());
        WriteRegistryString(subKey, kLauncherFolderValue, text);
        EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), text);

        const StoredValue stored = Stored(kLauncherFolderValue);
        // The type is REG_EXPAND_SZ even for text without a % reference.
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_EXPAND_SZ));
        // The terminator is stored with the text.
        ASSERT_EQ(stored.bytes.size(), (text.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(stored.bytes[stored.bytes.size() - 1], 0);
        EXPECT_EQ(stored.bytes[stored.bytes.size() - 2], 0);
    }
}

TEST_F(Registry, RewritingReplacesTextAndType) {
    const UniqueRegistryKey key = OpenTestKey();
    // A longer REG_SZ value comes first, so the rewrite must not leave its tail or its type
    // behind.
    const wchar_t old[] = L"C:\\Old folder with a longer name";
    ASSERT_EQ(
        RegSetValueExW(key.get(), kLauncherFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(old), sizeof(old)),
        ERROR_SUCCESS);
    WriteRegistryString(subKey, kLauncherFolderValue, L"D:\\New");
    EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), L"D:\\New");
    EXPECT_EQ(Stored(kLauncherFolderValue).type, static_cast<DWORD>(REG_EXPAND_SZ));
}

TEST_F(Registry, ReadsValuesStoredByOtherWriters) {
    const auto wide = [](DWORD type, std::wstring data, DWORD bytes) {
        return [=](HKEY key) {
            return RegSetValueExW(key, kLauncherFolderValue, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                  bytes);
        };
    };
    const struct {
        const char* name;
        std::function<LSTATUS(HKEY)> store;
        std::wstring expected;
    } cases[] = {
        {"narrow API",
         [](HKEY key) {
             // 13 bytes: twelve characters and the terminator, written through the narrow API and
             // read back as wide text.
             return RegSetValueExA(key, "drp", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("D:\\Tools\\DRP"), 13);
         },
         L"D:\\Tools\\DRP"},
        {"no terminator", wide(REG_EXPAND_SZ, kChineseFolder, static_cast<DWORD>(kChineseFolder.size() * 2)),
         kChineseFolder},
        {"zero bytes", wide(REG_EXPAND_SZ, L"D:\\DRP", 0), L""},
        {"plain string type", wide(REG_SZ, L"D:\\DRP", 14), L"D:\\DRP"},
        {"environment reference kept", wide(REG_EXPAND_SZ, L"%SystemRoot%\\DRP", 34), L"%SystemRoot%\\DRP"},
        {"text after a terminator", wide(REG_EXPAND_SZ, std::wstring(L"D:\\DRP\0D:\\Old", 13), 26), L"D:\\DRP"},
        {"odd byte count drops the half unit", wide(REG_EXPAND_SZ, L"DRP", 5), L"DR"},
    };
    const UniqueRegistryKey key = OpenTestKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.store(key.get()), ERROR_SUCCESS);
        EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), c.expected);
    }
}

TEST_F(Registry, FailuresThrowTheirTexts) {
    // Wine and Windows refuse a key name component this long and a subKey that starts with a separator.
    for (const std::wstring& badKey : {subKey + L"\\" + std::wstring(300, L'k'), L"\\" + subKey}) {
        EXPECT_EQ(FailureText([&] { WriteRegistryString(badKey, kLauncherFolderValue, L"D:\\DRP"); }),
                  "Failed to create or open registry key.");
        // Reading through the same bad keys gives an empty text instead of throwing.
        EXPECT_EQ(ReadRegistryString(badKey, kLauncherFolderValue), L"");
    }
    // Value names end at 16383 characters.
    const std::wstring longName(16384, L'v');
    EXPECT_EQ(FailureText([&] { WriteRegistryString(subKey, longName, L"D:\\DRP"); }),
              "Failed to write registry value.");
}

// What a read says about the setting as found: nothing saved yet is how every first start looks, not a failure; a value
// that holds no string is one.
TEST_F(Registry, ReadFailuresCarryTheirStatusAndAMissingSettingIsNone) {
    const DWORD number = 42;
    // The UTF-16 bytes of "D:" stored as REG_BINARY, which still count as a value that holds no
    // string.
    const BYTE bytes[] = {'D', 0, ':', 0};
    const struct {
        const char* name;
        std::function<void(HKEY)> store; // null: the key is not made
        long failure;
        std::wstring text;
    } cases[] = {
        {"no key", nullptr, ERROR_SUCCESS, L""},
        {"key without the value", [](HKEY) {}, ERROR_SUCCESS, L""},
        {"a key where the value should be",
         [](HKEY key) {
             HKEY sub = nullptr;
             // A subkey with the value's name is not a value, so it reads as a missing setting.
             RegCreateKeyExW(key, kLauncherFolderValue, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
             RegCloseKey(sub);
         },
         ERROR_SUCCESS, L""},
        {"a string",
         [](HKEY key) {
             RegSetValueExW(key, kLauncherFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"D:\\DRP"), 14);
         },
         ERROR_SUCCESS, L"D:\\DRP"},
        {"a number",
         [&](HKEY key) {
             RegSetValueExW(key, kLauncherFolderValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof number);
         },
         ERROR_UNSUPPORTED_TYPE, L""},
        {"binary text", [&](HKEY key) { RegSetValueExW(key, kLauncherFolderValue, 0, REG_BINARY, bytes, 4); },
         ERROR_UNSUPPORTED_TYPE, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no key at all, then builds only what it stores.
        RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
        if (c.store)
            c.store(OpenTestKey().get());
        // Starting from -1 shows a read that never sets the status.
        long failure = -1;
        EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue, failure), c.text);
        EXPECT_EQ(failure, c.failure);
        // The overload without a status gives the same text.
        EXPECT_EQ(ReadRegistryString(subKey, kLauncherFolderValue), c.text);
    }
}

// Returns the RegistryError's status, or ERROR_SUCCESS when nothing is thrown; other exceptions
// pass through.
long WriteStatus(const std::wstring& subKey, const std::wstring& valueName) {
    try {
        WriteRegistryString(subKey, valueName, L"D:\\DRP");
    } catch (const RegistryError& error) {
        return error.status;
    }
    return ERROR_SUCCESS;
}

TEST_F(Registry, WriteFailuresCarryTheSystemsStatus) {
    {
        // While link exists, writing under subKey is expected to fail with ERROR_FILE_NOT_FOUND;
        // the braces end it before the last write.
        const DanglingKeyLink link(subKey);
        ASSERT_TRUE(link.made);
        EXPECT_EQ(WriteStatus(subKey, kLauncherFolderValue), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_NE(WriteStatus(subKey, std::wstring(16384, L'v')), ERROR_SUCCESS);
    EXPECT_NE(WriteStatus(subKey + L"\\" + std::wstring(300, L'k'), kLauncherFolderValue), ERROR_SUCCESS);
    // With the link gone, the same write succeeds, so the earlier failure came from the link.
    EXPECT_EQ(WriteStatus(subKey, kLauncherFolderValue), ERROR_SUCCESS);
}

} // namespace
