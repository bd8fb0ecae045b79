#pragma once

#include <cstdint>
#include <string>

namespace stand_in {

constexpr int64_t kNoTime = -1;

// "H:MM:SS.nnnnnnnnn", the launcher's clock-time format; an unknown time prints as "99:99:99.999999999".
std::string FormatClockTime(int64_t nanoseconds);

// "0:00:01.2 / 0:00:02.0 (60.0 %)\n" as printed through a pipe; no percentage without a known duration.
std::string FormatPosition(int64_t position, int64_t duration);

std::string FormatExecutionEnded(int64_t elapsed);

// An error message block: the element's path, the message, and the debug detail lines.
std::string FormatError(const std::string& elementPath, const std::string& message, const std::string& debugSource,
                        const std::string& detail);

// GStreamer's base parser when it found not one frame of its format in the whole input; this error has no detail.
std::string FormatNoValidFrames(const std::string& elementPath);

// "/GstPipeline:pipeline0/GstFileSrc:filesrc0" for an element of this factory and name.
std::string ElementPath(const std::string& factory, const std::string& name);

} // namespace stand_in
