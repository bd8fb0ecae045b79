#pragma once

#include <optional>
#include <string_view>

#include "inspection/input_kind.h"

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

// The position, in seconds, of the last "H:MM:SS.d / ..." report in a piece of launcher output. The launcher prints
// one whether or not it knows the duration ("0:00:01.2 / 99:99:99." when it does not, with no percentage then).
std::optional<double> ParsePosition(std::wstring_view piece);

// What a job shows of its launcher's run, one runner report at a time: the launcher's own percentage when it prints
// one, else its position over the duration inspection found. Below 100 until the "100" marker, and never lower than
// what it showed before.
class ProgressGauge {
public:
    explicit ProgressGauge(const InputTiming& timing)
        : duration(timing.durationSeconds), bound(timing.durationIsBound) {}

    // The new percentage to show, or nothing when this report shows no more than the last.
    std::optional<int> Take(std::wstring_view text);
    // The percentage shown came from a duration that is only a lower bound, so it runs ahead of the decode.
    bool Estimated() const { return estimated; }

private:
    double duration;
    bool bound;
    int percent = 0;
    bool estimated = false;
};
