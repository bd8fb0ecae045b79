/*
 * Checks two name rules from the container header: which demuxer names count as containers, and
 * which file extension an elementary stream gets from its codec name.
 */
#include <gtest/gtest.h>

#include "media/container.h"

namespace {

TEST(Container, OnlyTheBareDolbyStreamsGoToTheLauncherAsTheyAre) {
    const struct {
        const char* demuxer;
        bool container;
    } cases[] = {
        {"ac3", false},
        {"eac3", false},
        {"truehd", false},
        {"mlp", false},
        {"", false}, // not inspected: the launcher gets the file as before
        {"matroska,webm", true},
        {"mov,mp4,m4a,3gp,3g2,mj2", true},
        {"mpegts", true},
        {"wav", true},
        {"spdif", true},
        {"AC3", true}, // FFmpeg's names are lower case; anything else is not one of them
        {"ac3 ", true},
    };
    // Matching is exact: a wrong case or a trailing space makes a name a container, while the
    // empty name does not.
    for (const auto& c : cases)
        EXPECT_EQ(IsContainerFormat(c.demuxer), c.container) << '"' << c.demuxer << '"';
}

TEST(Container, ElementaryFilesGetTheExtensionOfTheirCodec) {
    const struct {
        const char* codec;
        const wchar_t* extension;
    } cases[] = {
        {"truehd", L".thd"}, {"mlp", L".mlp"}, {"eac3", L".eac3"}, {"ac3", L".ac3"},
        {"dts", L""},        {"aac", L""},     {"", L""},          {"ac3,eac3", L""},
    };
    // Only four codec names get an extension. Other codecs, the empty name and a comma list all
    // get an empty one.
    for (const auto& c : cases)
        EXPECT_EQ(ElementaryExtension(c.codec), c.extension) << c.codec;
}

} // namespace
