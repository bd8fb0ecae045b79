#pragma once

#include <optional>
#include <string_view>

// The runner's two end markers, recognised only as the whole text of a report.
enum class Marker { None, Hundred, Ok };
Marker MarkerOf(std::wstring_view text);

// The percentage one piece of launcher output reports: the integer part of its last "N.N %)" figure (one to three
// digits, one decimal, a dot or a localised comma). Nothing when the piece has no figure or the figure is below 1,
// so progress is never lowered to 0 by output.
std::optional<int> ParseProgress(std::wstring_view piece);

// One runner report as a progress display takes it: a percentage (the "100" marker included), the end of the
// launcher's output (the "OK" marker), or nothing to show.
struct ProgressReport {
    enum class Kind { None, Percent, OutputEnded };
    Kind kind = Kind::None;
    int percent = 0;
};
ProgressReport ReadProgressReport(std::wstring_view text);
