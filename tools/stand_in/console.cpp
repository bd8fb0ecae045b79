/*
 * Formats the text the launcher prints on its console: clock times, position lines, the end-of-run
 * line and error blocks. ElementPath builds the path that FormatError and FormatNoValidFrames put
 * in an error's first line and in its debug line. Each function returns a finished string and
 * prints nothing.
 */
#include "console.h"

#include <cstdio>

namespace stand_in {

std::string FormatClockTime(int64_t nanoseconds) {
    if (nanoseconds < 0)
        return "99:99:99.999999999";
    const auto seconds = static_cast<unsigned long long>(nanoseconds / 1000000000);
    char text[48];
    // Hours are neither padded nor bounded. For example, 3723500000000 ns gives 3723 s and prints
    // "1:02:03.500000000".
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%09llu", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  static_cast<unsigned long long>(nanoseconds % 1000000000));
    return text;
}

std::string FormatPosition(int64_t position, int64_t duration) {
    // The launcher cuts both times after the ninth character, leaving one decimal under ten hours.
    std::string line = FormatClockTime(position).substr(0, 9) + " / " + FormatClockTime(duration).substr(0, 9);
    // A percentage only with a positive duration and a position that is neither unknown nor past
    // the end.
    if (duration > 0 && position >= 0 && duration >= position) {
        char percent[32];
        // "%%" prints a literal percent sign.
        std::snprintf(percent, sizeof percent, " (%.1f %%)", 100.0 * static_cast<double>(position) / duration);
        line += percent;
    }
    return line + "\n";
}

std::string FormatExecutionEnded(int64_t elapsed) {
    return "Execution ended after " + FormatClockTime(elapsed) + "\n";
}

std::string FormatError(const std::string& elementPath, const std::string& message, const std::string& debugSource,
                        const std::string& detail) {
    return "ERROR: from element " + elementPath + ": " + message + "\nAdditional debug info:\n" + debugSource + ": " +
           elementPath + ":\n" + detail + "\n";
}

std::string FormatNoValidFrames(const std::string& elementPath) {
    return "ERROR: from element " + elementPath +
           ": No valid frames found before end of stream\nAdditional debug info:\n"
           "../libs/gst/base/gstbaseparse.c(3685): gst_base_parse_loop (): " +
           elementPath + "\n";
}

std::string ElementPath(const std::string& factory, const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {
        {"filesrc", "GstFileSrc"},
        {"filesink", "GstFileSink"},
        {"dlbtruehdparse", "GstDlbTrueHdParse"},
        {"dlbac3parse", "GstDlbAc3Parse"},
        {"dlbaudiodecbin", "GstDlbAudioDecBin"},
        {"wavenc", "GstWavEnc"},
    };
    std::string type = "GstElement";
    // A factory missing from the table is shown as a plain GstElement.
    for (const auto& [known, typeName] : types)
        if (factory == known)
            type = typeName;
    return "/GstPipeline:pipeline0/" + type + ":" + name;
}

} // namespace stand_in
