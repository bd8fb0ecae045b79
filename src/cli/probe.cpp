/*
 * Renders ProbeResults for --probe as aligned text or as JSON, and derives the probe's exit code
 * from them. Both renderers walk the results in the order given and keep refused files short: the
 * text gives only a refused line, the JSON only input, accepted and refusal. Numbers go into JSON
 * as doubles, as picojson holds them, and absent values become null.
 */
#include "cli/probe.h"

#include "cli/arguments.h"

#include <picojson.h>

#include <algorithm>
#include <cstdio>

namespace {

// Two spaces and the name padded to 13 characters, so every value starts in the same column:
// "duration" gives "  duration     " before its value.
std::string Fact(const char* name, const std::string& value) {
    char head[24];
    std::snprintf(head, sizeof head, "  %-13s", name);
    return head + value + "\n";
}

picojson::value Strings(const std::vector<std::string>& texts) {
    picojson::array array;
    for (const std::string& text : texts)
        array.emplace_back(text);
    return picojson::value(array);
}

} // namespace

std::string DurationText(double seconds) {
    // The negated test also sends NaN to "unknown", which a plain seconds <= 0 would let through.
    if (!(seconds > 0))
        return "unknown";
    // Rounded to hundredths once, then split: 3723.456 s gives 372346 hundredths, printed as
    // 1:02:03.46. Hours are not wrapped, so 25 hours prints as 25.
    const long long hundredths = static_cast<long long>(seconds * 100 + 0.5);
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string ProbeText(const std::vector<ProbeResult>& results) {
    std::string text;
    for (const ProbeResult& result : results) {
        text += result.input + "\n";
        if (!result.accepted()) {
            // A refused file's block is its path and refusal, closed by the same blank line that
            // ends an accepted one.
            text += Fact("refused", result.refusal) + "\n";
            continue;
        }
        text +=
            Fact("kind", result.kind + (result.presentation.empty() ? "" : ", presentation " + result.presentation));
        std::string channels = std::to_string(result.channels);
        if (!result.channelLayout.empty())
            channels += " (" + result.channelLayout + ")";
        text += Fact("channels", channels);
        std::string duration = DurationText(result.durationSeconds);
        if (result.sampleRate > 0)
            duration += " at " + std::to_string(result.sampleRate) + " Hz";
        text += Fact("duration", duration);
        text += Fact("layouts", JoinLabels(result.offered));
        // The extra end of line leaves a blank line between this file's block and the next.
        text += Fact("preselected", result.preselected + " - " + JoinLabels(result.rows)) + "\n";
    }
    return text;
}

std::string ProbeJson(const std::vector<ProbeResult>& results) {
    picojson::array files;
    for (const ProbeResult& result : results) {
        picojson::object file;
        file["input"] = picojson::value(result.input);
        file["accepted"] = picojson::value(result.accepted());
        // Refusal is null for an accepted file, and the remaining keys are written only when
        // accepted, so a refused file's object holds just input, accepted and refusal.
        file["refusal"] = result.accepted() ? picojson::value() : picojson::value(result.refusal);
        if (result.accepted()) {
            file["kind"] = picojson::value(result.kind);
            file["presentation"] =
                result.presentation.empty() ? picojson::value() : picojson::value(result.presentation);
            file["channels"] = picojson::value(static_cast<double>(result.channels));
            file["channel_layout"] = picojson::value(result.channelLayout);
            file["duration_seconds"] =
                result.durationSeconds > 0 ? picojson::value(result.durationSeconds) : picojson::value();
            file["sample_rate"] = picojson::value(static_cast<double>(result.sampleRate));
            file["layouts"] = Strings(result.offered);
            file["preselected"] = picojson::value(result.preselected);
            file["rows"] = Strings(result.rows);
        }
        files.emplace_back(file);
    }
    picojson::object root;
    root["files"] = picojson::value(files);
    // serialize(true) writes the JSON indented over several lines.
    return picojson::value(root).serialize(true);
}

// An empty list counts as all accepted and gives 0.
int ProbeExitCode(const std::vector<ProbeResult>& results) {
    const bool allAccepted =
        std::all_of(results.begin(), results.end(), [](const ProbeResult& result) { return result.accepted(); });
    return allAccepted ? 0 : 1;
}
