/*
 * Joins kBitsChoices into one text, putting lastSeparator before the final choice and separator
 * between the others.
 */
#include "job/output_bits.h"

#include <iterator>

std::wstring BitsChoicesText(const wchar_t* separator, const wchar_t* lastSeparator) {
    std::wstring text;
    const size_t count = std::size(kBitsChoices);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += i + 1 == count ? lastSeparator : separator;
        text += std::to_wstring(kBitsChoices[i]);
    }
    return text;
}
