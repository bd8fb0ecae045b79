/*
 * Formats one file's progress. BarText draws a 30-cell bar with the percentage.
 * ProgressBar::Update returns a carriage-return redraw for every rise when in place, and otherwise
 * a whole line only at each 25% step. Finish closes an open in-place line.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

std::string BarText(int percent) {
    percent = std::clamp(percent, 0, 100);
    // The division rounds down: 50% fills 15 cells, 33% fills 9.
    const int filled = percent * ProgressBar::kWidth / 100;
    char figure[8];
    std::snprintf(figure, sizeof figure, "%4d%%", percent);
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(ProgressBar::kWidth - filled), '.') + "]" + figure;
}

std::optional<std::string> ProgressBar::Update(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= shown)
        return std::nullopt;
    if (redraw) {
        shown = percent;
        return "\r" + BarText(percent);
    }
    // Only a newly reached step prints, so a launcher's ten reports a second make four lines, not hundreds.
    const int step = percent / kLineStep * kLineStep;
    // shown starts at -1, so the first redirected update always prints, even as the 0% step.
    if (shown >= 0 && step <= shown)
        return std::nullopt;
    shown = step;
    return BarText(step) + "\n";
}

std::string ProgressBar::Finish() {
    if (!redraw || shown < 0)
        return {};
    shown = -1;
    return "\n";
}
