#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"

// A few lines at the bottom of a console that are redrawn in place, with lasting text written above them.
class LiveLines {
public:
    explicit LiveLines(const ConsoleStream& console) : stream(console) {}

    // Replaces the lines shown with these; each is cut to the console's width, so none wraps, even when a character
    // is drawn a cell wider than counted.
    void Show(const std::vector<std::string>& lines);
    // Writes lasting text above the lines, which are drawn again below it.
    void Write(std::string_view text);
    // Takes the lines away, leaving the cursor where they began.
    void Clear();

private:
    void MoveUpToFirstLine() const;
    size_t Width() const;

    const ConsoleStream& stream;
    std::vector<std::string> shown;
};
