#pragma once

#include <string>
#include <string_view>

// Whether an input reaches the launcher as it is or its audio must first be taken out of a container.

// The launcher's parsers read nothing but the bare Dolby stream; every other demuxer FFmpeg names ("matroska,webm",
// "mov,mp4,m4a,3gp,3g2,mj2", "mpegts", ...) means a container. An empty name (not inspected) counts as bare.
bool IsContainerFormat(std::string_view demuxer);

// The extension of the elementary file of a codec as FFmpeg names it ("truehd" gives ".thd"); empty for a codec
// the launcher has no parser for.
std::wstring ElementaryExtension(std::string_view codec);
