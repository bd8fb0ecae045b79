/*
 * Paints one progress cell straight onto the device context in layers, each over the last:
 * background, track, bar, then text, so the text stays readable over both the bar and the track.
 */
#include "page/progress_drawing.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "framework/gdi.h"

void PaintProgressCell(HDC dc, const RECT& cell, int value, COLORREF proposedBackground,
                       const ProgressPalette& palette) {
    const COLORREF background =
        (proposedBackground == CLR_NONE || proposedBackground == CLR_DEFAULT) ? RGB(255, 255, 255) : proposedBackground;
    const kavrel::UniqueBrush backgroundBrush(CreateSolidBrush(background));
    FillRect(dc, &cell, backgroundBrush.get());

    const RECT track{cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4};
    FillRect(dc, &track, palette.trackFill);
    FrameRect(dc, &track, palette.trackFrame);

    // The text still shows a value over 100; the bar stops at the end of its track.
    const int span = std::max(0, static_cast<int>(cell.right - cell.left) - 8);
    RECT bar = track;
    // The span equals the track's width. A 108 px cell gives a span of 100, so 50 % ends the bar
    // 50 px in, while 150 % asks for 150 px and is cut at the track's right edge.
    bar.right = std::min<LONG>(track.left + span * value / 100, std::max(track.left, track.right));
    FillRect(dc, &bar, palette.barFill);
    FrameRect(dc, &bar, palette.barFrame);

    RECT textRect{cell.left + 4, cell.top + 4, cell.right - 8, cell.bottom - 4};
    const kavrel::SelectionGuard noBrush(dc, GetStockObject(NULL_BRUSH));
    const std::wstring text = std::to_wstring(value) + L"%";
    SetTextColor(dc, palette.text);
    // The percentage reads over both the bar and the empty track.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // Only the background mode is put back; the text colour stays as set.
    SetBkMode(dc, oldMode);
}
