#include "cli/live_lines.h"

#include <windows.h>

#include "cli/text_cells.h"

size_t LiveLines::Width() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The buffer's width, not the window's: a line wraps where the buffer ends.
    if (!GetConsoleScreenBufferInfo(stream.Handle(), &info) || info.dwSize.X < 1)
        return LineCells(80);
    return LineCells(static_cast<size_t>(info.dwSize.X));
}

void LiveLines::MoveUpToFirstLine() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (shown.empty() || !GetConsoleScreenBufferInfo(stream.Handle(), &info))
        return;
    // Each line was written with its end of line, so the cursor sits at the start of the row below the last.
    const SHORT up = static_cast<SHORT>(std::min<size_t>(shown.size(), static_cast<size_t>(info.dwCursorPosition.Y)));
    SetConsoleCursorPosition(stream.Handle(), COORD{0, static_cast<SHORT>(info.dwCursorPosition.Y - up)});
}

void LiveLines::Show(const std::vector<std::string>& lines) {
    const size_t width = Width();
    MoveUpToFirstLine();
    std::string text;
    for (const std::string& line : lines)
        text += FillCells(line, width, stream.Rule()) + "\n";
    // Rows the last drawing had beyond the new one are blanked, and the cursor goes back above them.
    const size_t blanks = shown.size() > lines.size() ? shown.size() - lines.size() : 0;
    for (size_t i = 0; i < blanks; ++i)
        text += std::string(width, ' ') + "\n";
    stream.Write(text);
    shown.assign(blanks, std::string());
    MoveUpToFirstLine();
    shown = lines;
}

void LiveLines::Write(std::string_view text) {
    const std::vector<std::string> lines = shown;
    Clear();
    stream.Write(text);
    Show(lines);
}

void LiveLines::Clear() {
    Show({});
}
