#pragma once

#include <windows.h>

struct ProgressPalette {
    HBRUSH trackFill;
    HBRUSH trackFrame;
    HBRUSH barFill;
    HBRUSH barFrame;
    COLORREF text;
};

// Paints one progress cell: background, a track inset by 4 px, the filled part for `value` percent and the
// percentage text. `proposedBackground` is what the list view offers (CLR_NONE or CLR_DEFAULT mean white).
void PaintProgressCell(HDC dc, const RECT& cell, int value, COLORREF proposedBackground,
                       const ProgressPalette& palette);
