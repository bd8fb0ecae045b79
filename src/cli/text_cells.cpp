#include "cli/text_cells.h"

#include <algorithm>
#include <utility>

namespace {

struct Character {
    char32_t value = 0;
    size_t bytes = 1;
};

// The character at the start of `text`, which must not be empty.
Character NextCharacter(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || length > text.size())
        return {lead, 1};
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {lead, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return {value, length};
}

// Bytes of the longest start of `text` within `cells`, and the cells it takes.
std::pair<size_t, size_t> Start(std::string_view text, size_t cells) {
    size_t at = 0;
    size_t taken = 0;
    while (at < text.size()) {
        const Character next = NextCharacter(text.substr(at));
        if (taken + CellsOf(next.value) > cells)
            break;
        taken += CellsOf(next.value);
        at += next.bytes;
    }
    return {at, taken};
}

// Where the longest end of `text` within `cells` begins.
size_t EndStart(std::string_view text, size_t cells) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += NextCharacter(text.substr(at)).bytes)
        starts.push_back(at);
    size_t taken = 0;
    size_t begin = text.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        const size_t width = CellsOf(NextCharacter(text.substr(*start)).value);
        if (taken + width > cells)
            break;
        taken += width;
        begin = *start;
    }
    return begin;
}

} // namespace

size_t CellsOf(char32_t c) {
    // East Asian wide and fullwidth characters (the ranges of Unicode's East Asian Width W and F, as wcwidth
    // implementations group them), and every character beyond the first plane: a legacy console gives each of its
    // two UTF-16 units a cell.
    const bool wide = c >= 0x10000 || (c >= 0x1100 && c <= 0x115F) || c == 0x2329 || c == 0x232A ||
                      (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

size_t Cells(std::string_view utf8) {
    size_t cells = 0;
    for (size_t at = 0; at < utf8.size();) {
        const Character next = NextCharacter(utf8.substr(at));
        cells += CellsOf(next.value);
        at += next.bytes;
    }
    return cells;
}

std::string CutToCells(std::string_view utf8, size_t cells) {
    return std::string(utf8.substr(0, Start(utf8, cells).first));
}

std::string ShortenMiddle(std::string_view utf8, size_t cells, std::string_view ellipsis) {
    if (Cells(utf8) <= cells)
        return std::string(utf8);
    const size_t mark = Cells(ellipsis);
    if (cells <= mark)
        return CutToCells(ellipsis, cells);
    const size_t kept = cells - mark;
    const auto [headBytes, headCells] = Start(utf8, kept / 2);
    const size_t tail = EndStart(utf8, kept - headCells);
    return std::string(utf8.substr(0, headBytes)) + std::string(ellipsis) + std::string(utf8.substr(tail));
}

std::vector<std::string> WrapWords(std::string_view utf8, size_t cells) {
    std::vector<std::string> lines;
    std::string line;
    const auto finish = [&] {
        lines.push_back(line);
        line.clear();
    };
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t blank = utf8.find(' ', at);
        std::string_view word = utf8.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at);
        at = blank == std::string_view::npos ? utf8.size() : blank + 1;
        if (word.empty())
            continue;
        if (!line.empty() && Cells(line) + 1 + Cells(word) > cells)
            finish();
        if (!line.empty())
            line += ' ';
        // A word wider than a line fills lines of its own, cut where each ends; each takes a character at least.
        while (line.empty() && Cells(word) > cells) {
            const size_t bytes = std::max(Start(word, cells).first, NextCharacter(word).bytes);
            line = word.substr(0, bytes);
            word.remove_prefix(bytes);
            finish();
        }
        line += word;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}
