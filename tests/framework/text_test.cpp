#include "framework/text.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(WidenText, ReadsUtf8) {
    EXPECT_EQ(widen_text("5.1(side)", 300), L"5.1(side)");
    EXPECT_EQ(widen_text("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xac", 300), L"中文 🎬");
    EXPECT_EQ(widen_text("", 300), L"");
}

TEST(WidenText, FallsBackToTheAnsiCodePage) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the expectation is written for code page 1252";
    // A lone 0xE9 is no UTF-8; in 1252 it is é.
    EXPECT_EQ(widen_text("caf\xe9", 300), L"caf\u00e9");
}

TEST(WidenText, KeepsWithinTheCapacityWithItsTerminator) {
    EXPECT_EQ(widen_text("stereo", 7), L"stereo");
    EXPECT_EQ(widen_text("stereo", 4), L"ste");
    EXPECT_EQ(widen_text("stereo", 1), L"");
    // The cut does not split a surrogate pair: "a🎬" is a, high, low.
    EXPECT_EQ(widen_text("a\xf0\x9f\x8e\xac", 3), L"a");
    EXPECT_EQ(widen_text("a\xf0\x9f\x8e\xac", 4), L"a🎬");
}

TEST(TextConversion, RefusesWhatTheCodePageCannotHold) {
    EXPECT_EQ(WideFromBytes(CP_UTF8, "D:\\\xe5\xb7\xa5\xe5\x85\xb7"), std::optional<std::wstring>(L"D:\\工具"));
    EXPECT_EQ(WideFromBytes(CP_UTF8, ""), std::optional<std::wstring>(L""));
    EXPECT_FALSE(WideFromBytes(CP_UTF8, "caf\xe9"));
    EXPECT_EQ(BytesFromWide(CP_UTF8, L"工具 🎬"),
              std::optional<std::string>("\xe5\xb7\xa5\xe5\x85\xb7 \xf0\x9f\x8e\xac"));
    // A lone surrogate has no UTF-8 form; FFmpeg must never get a file name with a replacement character in it.
    EXPECT_FALSE(BytesFromWide(CP_UTF8, std::wstring(1, wchar_t(0xD800))));
    EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800))), "");
    if (GetACP() == 1252) {
        EXPECT_FALSE(BytesFromWide(CP_ACP, L"工具")) << "no best-fit or question marks for characters 1252 lacks";
        EXPECT_EQ(BytesFromWide(CP_ACP, L"caf\u00e9"), std::optional<std::string>("caf\xe9"));
    }
}

} // namespace
