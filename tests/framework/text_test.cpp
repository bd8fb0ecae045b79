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

} // namespace
