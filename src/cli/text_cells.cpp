#include "cli/text_cells.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "cli/cell_ranges.h"

namespace {

template <size_t N> bool InRanges(const CellRange (&ranges)[N], char32_t c) {
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t value, const CellRange& range) { return value < range.first; });
    return after != std::begin(ranges) && c <= std::prev(after)->last;
}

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
std::pair<size_t, size_t> Start(std::string_view text, size_t cells, CellRule rule) {
    size_t at = 0;
    size_t taken = 0;
    while (at < text.size()) {
        const Character next = NextCharacter(text.substr(at));
        const size_t width = CellsOf(next.value, rule);
        if (taken + width > cells)
            break;
        taken += width;
        at += next.bytes;
    }
    return {at, taken};
}

// Where the longest end of `text` within `cells` begins.
size_t EndStart(std::string_view text, size_t cells, CellRule rule) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += NextCharacter(text.substr(at)).bytes)
        starts.push_back(at);
    size_t taken = 0;
    size_t begin = text.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        const size_t width = CellsOf(NextCharacter(text.substr(*start)).value, rule);
        if (taken + width > cells)
            break;
        taken += width;
        begin = *start;
    }
    return begin;
}

} // namespace

CellRule CellRuleOfCodePage(unsigned codePage) {
    // Japanese, Simplified Chinese, Korean and Traditional Chinese; GB 18030, Johab and EUC-JP too, which encode the
    // ambiguous characters in two bytes as well: counting them wide where a console draws them narrow costs only room.
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 54936:
    case 1361:
    case 20932:
        return CellRule::EastAsian;
    default:
        return CellRule::Western;
    }
}

size_t CellsOf(char32_t c, CellRule rule) {
    // Beyond the first plane a legacy console gives each of a character's two UTF-16 units a cell, whatever it is.
    if (c >= 0x10000 || InRanges(kWideRanges, c))
        return 2;
    return rule == CellRule::EastAsian && InRanges(kAmbiguousRanges, c) ? 2 : 1;
}

size_t Cells(std::string_view utf8, CellRule rule) {
    size_t cells = 0;
    for (size_t at = 0; at < utf8.size();) {
        const Character next = NextCharacter(utf8.substr(at));
        cells += CellsOf(next.value, rule);
        at += next.bytes;
    }
    return cells;
}

std::string CutToCells(std::string_view utf8, size_t cells, CellRule rule) {
    return std::string(utf8.substr(0, Start(utf8, cells, rule).first));
}

std::string FillCells(std::string_view utf8, size_t cells, CellRule rule) {
    const auto [bytes, taken] = Start(utf8, cells, rule);
    return std::string(utf8.substr(0, bytes)) + std::string(cells - taken, ' ');
}

std::string ShortenMiddle(std::string_view utf8, size_t cells, std::string_view ellipsis, CellRule rule) {
    if (Cells(utf8, rule) <= cells)
        return std::string(utf8);
    const size_t mark = Cells(ellipsis, rule);
    if (cells <= mark)
        return CutToCells(ellipsis, cells, rule);
    const size_t kept = cells - mark;
    const auto [headBytes, headCells] = Start(utf8, kept / 2, rule);
    const size_t tail = EndStart(utf8, kept - headCells, rule);
    return std::string(utf8.substr(0, headBytes)) + std::string(ellipsis) + std::string(utf8.substr(tail));
}

std::vector<std::string> WrapWords(std::string_view utf8, size_t cells, CellRule rule) {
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
        if (!line.empty() && Cells(line, rule) + 1 + Cells(word, rule) > cells)
            finish();
        if (!line.empty())
            line += ' ';
        // A word wider than a line fills lines of its own, cut where each ends; each takes a character at least.
        while (line.empty() && Cells(word, rule) > cells) {
            const size_t bytes = std::max(Start(word, cells, rule).first, NextCharacter(word).bytes);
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

size_t LineCells(size_t columns) {
    return columns > kSlackCells + 1 ? columns - 1 - kSlackCells : 1;
}
