#include "cli/console_pieces.h"

namespace {

bool IsHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

size_t ConsolePieceLength(std::wstring_view text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    // A limit of one unit must still move on, even if that splits a pair.
    if (limit > 1 && IsHighSurrogate(text[limit - 1]))
        return limit - 1;
    return limit;
}
