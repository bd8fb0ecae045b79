#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text measured as a console shows it: in cells, from UTF-8. East Asian wide and fullwidth characters (Unicode 15's
// East_Asian_Width W and F) take two, as a console with an East Asian code page or font and Windows Terminal show
// them, and so does every character beyond the first plane (two UTF-16 units, which a legacy console gives a cell
// each). Where consoles differ the count errs on the wide side: a line counted too wide is only shorter than it could
// be, one counted too narrow wraps and breaks the board's redraw in place. Combining marks, joiners and variation
// selectors take a cell each for the same reason: a legacy console draws each in a cell of its own.

// How a console draws the characters whose East Asian width is ambiguous (“ ” · — … ±, Greek, Cyrillic, box drawing,
// ①): in two cells under an East Asian code page, whose fonts and double-byte encodings have them full width, and in
// one otherwise.
enum class CellRule { Western, EastAsian };

// The rule for a console whose output code page is `codePage`.
CellRule CellRuleOfCodePage(unsigned codePage);

size_t CellsOf(char32_t character, CellRule rule);

// The cells `utf8` takes; a byte that starts no valid character counts as the character U+0080 to U+00FF of its
// value.
size_t Cells(std::string_view utf8, CellRule rule);

// The longest start of `utf8` that takes at most `cells`.
std::string CutToCells(std::string_view utf8, size_t cells, CellRule rule);

// That start padded with blanks to take `cells` exactly, so that it covers whatever a line drawn there before left.
std::string FillCells(std::string_view utf8, size_t cells, CellRule rule);

// `utf8` in at most `cells`: as it is when it fits, otherwise its start and its end with `ellipsis` standing for the
// middle, the end (where a path has its file name) getting the larger half.
std::string ShortenMiddle(std::string_view utf8, size_t cells, std::string_view ellipsis, CellRule rule);

// `utf8` in lines of at most `cells`, broken at blanks; a word longer than a line is cut where the line ends.
std::vector<std::string> WrapWords(std::string_view utf8, size_t cells, CellRule rule);

// Cells a console line leaves unused before its last column: a character the console draws wider than counted here
// (a font's own choice, a code page not known as East Asian) then takes one of them instead of wrapping the line.
constexpr size_t kSlackCells = 2;

// The cells a line may take in a console `columns` wide: never the last column, since a line that fills it moves the
// cursor on by itself and its end of line then leaves a blank row, and kSlackCells fewer.
size_t LineCells(size_t columns);
