/*
 * Paints single progress cells with PaintProgressCell into an off-screen 32-bit bitmap and checks
 * chosen pixels. The tests cover where the bar's and the track's frames and fills fall for a
 * value, which background colour is used, values above 100, and the centring of the percentage
 * text. Canvas owns the memory DC and DIB and turns pixels back into COLORREF values. Brushes owns
 * the four solid brushes whose handles, with the text colour, form the ProgressPalette each paint
 * receives.
 */
#include "page/progress_drawing.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "framework/gdi.h"

namespace {

// The expected colours as COLORREF values, compared with pixels converted by Canvas::At.
constexpr COLORREF kTrackFill = 0xF0F0F0;
constexpr COLORREF kTrackFrame = 0xCDCDCD;
constexpr COLORREF kBarFill = 0xFFAA6E;
constexpr COLORREF kBarFrame = 0xE68C46;
constexpr COLORREF kText = 0x646464;

// A memory DC over a 32-bit DIB, painted once and read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height) : width_(width) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row y starts at bits_[y * width_].
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        // bits_ points at the section's own pixel memory, which is never freed apart from the
        // bitmap.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        // The DC's previous bitmap is kept so the destructor can select it back before deleting
        // the section.
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    COLORREF At(int x, int y) const {
        // Queued GDI drawing is flushed first, or the pixel memory could still be missing it.
        GdiFlush();
        const DWORD pixel = bits_[y * width_ + x];
        // A 32-bit DIB pixel holds red in bits 16 to 23 and blue in the low byte, the reverse of
        // COLORREF, so the bytes are swapped to compare with the constants.
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }

private:
    int width_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

struct Brushes {
    kavrel::UniqueBrush trackFill{CreateSolidBrush(kTrackFill)};
    kavrel::UniqueBrush trackFrame{CreateSolidBrush(kTrackFrame)};
    kavrel::UniqueBrush barFill{CreateSolidBrush(kBarFill)};
    kavrel::UniqueBrush barFrame{CreateSolidBrush(kBarFrame)};
    ProgressPalette Palette() const {
        return {trackFill.get(), trackFrame.get(), barFill.get(), barFrame.get(), kText};
    }
};

// For example, width 208 gives a track of 208 - 8 = 200 pixels, so value 50 fills 100; width 108
// gives 100, so values 99 and 100 fill 99 and 100.
struct CellCase {
    int width;
    int value;
    int filledWidth; // pixels from the track's left edge
};

// Cells start at x = 10 so a bar measured from 0 would show.
TEST(ProgressCell, BarGeometryFollowsTheValue) {
    const CellCase cases[] = {{208, 50, 100}, {208, 0, 0}, {108, 99, 99}, {108, 100, 100}, {6, 50, 0}};
    const Brushes brushes;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " value " << c.value);
        // The bitmap is 20 pixels wider than the cell, with the cell starting at x = 10.
        Canvas canvas(c.width + 20, 30);
        const RECT cell{10, 2, 10 + c.width, 26};
        PaintProgressCell(canvas.dc(), cell, c.value, CLR_DEFAULT, brushes.Palette());

        // The track is inset 4 pixels from each side of the cell and spans [left, right).
        const int left = cell.left + 4;
        const int right = cell.right - 4;
        // Width 6 gives a track of -2 pixels, so that case only checks that painting such a cell
        // goes through.
        if (right - left < 2)
            continue;
        // Outside the cell nothing is painted; its margin is the white background.
        EXPECT_EQ(canvas.At(cell.left + 1, 3), RGB(255, 255, 255));
        // Row 8 lies inside the track, clear of the text (which is centred further right or absent).
        const int y = 8;
        // A bar at least 2 pixels wide has a frame column at each end with fill between them.
        if (c.filledWidth >= 2) {
            EXPECT_EQ(canvas.At(left, y), kBarFrame);
            EXPECT_EQ(canvas.At(left + 1, y), kBarFill);
            EXPECT_EQ(canvas.At(left + c.filledWidth - 1, y), kBarFrame);
        } else {
            EXPECT_EQ(canvas.At(left, y), kTrackFrame);
            EXPECT_EQ(canvas.At(left + 1, y), kTrackFill);
        }
        // When there is empty track left, it is filled up to the track frame in its last column,
        // right - 1.
        if (left + c.filledWidth < right - 1) {
            EXPECT_EQ(canvas.At(left + c.filledWidth + 1, y), kTrackFill);
            EXPECT_EQ(canvas.At(right - 1, y), kTrackFrame);
        }
        EXPECT_EQ(canvas.At(right, y), RGB(255, 255, 255));
    }
}

TEST(ProgressCell, BackgroundIsTheProposedColourOrWhite) {
    const Brushes brushes;
    const struct {
        COLORREF proposed;
        COLORREF painted;
    } cases[] = {{CLR_DEFAULT, RGB(255, 255, 255)}, {CLR_NONE, RGB(255, 255, 255)}, {RGB(1, 2, 3), RGB(1, 2, 3)}};
    for (const auto& c : cases) {
        Canvas canvas(120, 30);
        PaintProgressCell(canvas.dc(), RECT{0, 0, 120, 30}, 40, c.proposed, brushes.Palette());
        EXPECT_EQ(canvas.At(1, 1), c.painted);
        EXPECT_EQ(canvas.At(118, 28), c.painted);
    }
}

TEST(ProgressCell, ValuesOverAHundredStayInsideTheTrack) {
    const Brushes brushes;
    Canvas canvas(140, 30);
    // The cell spans 10 to 118 and the track 14 to 114; value 150 must stop the bar at the track's
    // last column, 113.
    PaintProgressCell(canvas.dc(), RECT{10, 0, 118, 24}, 150, CLR_DEFAULT, brushes.Palette());
    EXPECT_EQ(canvas.At(113, 6), kBarFrame);
    EXPECT_EQ(canvas.At(114, 6), RGB(255, 255, 255));
    // The DIB starts zeroed, so 0 at x = 125 means nothing was painted past the cell.
    EXPECT_EQ(canvas.At(125, 6), 0u) << "nothing painted beyond the cell";
}

TEST(ProgressCell, PercentageTextIsCentredInItsRectangle) {
    const Brushes brushes;
    Canvas canvas(228, 40);
    const RECT cell{10, 0, 218, 40};
    PaintProgressCell(canvas.dc(), cell, 50, CLR_DEFAULT, brushes.Palette());
    int first = -1;
    int last = -1;
    // Scans rows 5 to 34 of the cell for the text colour, keeping the first and last columns where
    // it appears.
    for (int x = cell.left; x < cell.right; ++x) {
        for (int y = 5; y < 35; ++y) {
            if (canvas.At(x, y) == kText) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    }
    ASSERT_GE(first, 0) << "the text is drawn in its colour";
    // Centred between left + 4 and right - 8, so its middle sits 2 px left of the cell's.
    const int middle = (first + last) / 2;
    // Here the centre is (14 + 210) / 2 = 112, with 2 pixels allowed for glyph shapes.
    EXPECT_NEAR(middle, (cell.left + 4 + cell.right - 8) / 2, 2);
}

} // namespace
