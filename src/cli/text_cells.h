#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text measured as a console shows it: in cells, from UTF-8. East Asian wide characters take two, as a console with
// an East Asian code page or font and Windows Terminal show them; a console that shows one of them in a single cell
// only gets a line shorter than it could hold, never one that wraps.

size_t CellsOf(char32_t character);

// The cells `utf8` takes; a byte that starts no valid character counts as one.
size_t Cells(std::string_view utf8);

// The longest start of `utf8` that takes at most `cells`.
std::string CutToCells(std::string_view utf8, size_t cells);

// `utf8` in at most `cells`: as it is when it fits, otherwise its start and its end with `ellipsis` standing for the
// middle, the end (where a path has its file name) getting the larger half.
std::string ShortenMiddle(std::string_view utf8, size_t cells, std::string_view ellipsis);

// `utf8` in lines of at most `cells`, broken at blanks; a word longer than a line is cut where the line ends.
std::vector<std::string> WrapWords(std::string_view utf8, size_t cells);
