#pragma once

#include <optional>
#include <string>

// One file's progress as console text: redrawn in place on a console, a few whole lines when redirected.
class ProgressBar {
public:
    explicit ProgressBar(bool redrawInPlace) : redraw(redrawInPlace) {}

    // The text to write for a new percentage, nothing when the display stays as it is. Progress never goes back.
    std::optional<std::string> Update(int percent);
    // Ends the bar's line, when one is open.
    std::string Finish();

    static constexpr int kWidth = 30;
    // A redirected output gets a line at each multiple of this.
    static constexpr int kLineStep = 25;

private:
    bool redraw;
    int shown = -1;
};

// "[###############...............]  50%"
std::string BarText(int percent);
