/*
 * Tells bare Dolby streams from containers and maps a codec to a file extension, both by exact
 * match against one table of FFmpeg names. A non-empty demuxer name that matches none is a
 * container, and a codec that matches none gets no extension.
 */
#include "media/container.h"

namespace {

struct ElementaryFormat {
    std::string_view name; // FFmpeg's name of both the raw demuxer and the codec
    const wchar_t* extension;
};

constexpr ElementaryFormat kElementaryFormats[] = {
    {"truehd", L".thd"},
    {"mlp", L".mlp"},
    {"eac3", L".eac3"},
    {"ac3", L".ac3"},
};

} // namespace

bool IsContainerFormat(std::string_view demuxer) {
    if (demuxer.empty())
        return false;
    for (const auto& format : kElementaryFormats)
        if (demuxer == format.name)
            return false;
    return true;
}

std::wstring ElementaryExtension(std::string_view codec) {
    for (const auto& format : kElementaryFormats)
        if (codec == format.name)
            return format.extension;
    return {};
}
