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

} // namespace
