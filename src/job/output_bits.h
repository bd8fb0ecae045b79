#pragma once

#include <string>

// The sample sizes a job can write, in the order the Bits box and the console's usage text list them.
constexpr int kBitsChoices[] = {16, 24, 32};
// What the decoder gives: the window preselects it and the console program takes it unless told otherwise.
constexpr int kDefaultBits = 32;

constexpr bool IsBitsChoice(int bits) {
    for (const int choice : kBitsChoices)
        if (choice == bits)
            return true;
    return false;
}

// The choices joined for a text: ", " and " or " give "16, 24 or 32", "|" and "|" give "16|24|32".
std::wstring BitsChoicesText(const wchar_t* separator, const wchar_t* lastSeparator);
