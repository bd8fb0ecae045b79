#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One cell of a new row: the sub-item it goes to and its text (not owned).
struct CellText {
    int column;
    const wchar_t* text;
};

// Styles and the "CH" / "Progress" columns, once, when the page initialises.
void SetUpProgressList(HWND list);

void InsertListRow(HWND list, std::vector<CellText> entries, int rowIndex);

// Stores a row's percentage as its item data, which the progress cell paints.
LRESULT SetRowProgress(HWND list, int value, int rowIndex);

// One checked row per channel name, each at 0 %; `refill` removes the earlier rows first.
void FillProgressList(HWND list, const std::vector<std::string>& names, bool refill);

// A row counts for a job unless its check box is cleared (state image 1).
bool IsRowIncluded(HWND list, int rowIndex);

// Sets `rowIndex`'s percentage, or with -1 that of every row whose check box is not cleared, and repaints them.
void SetProgressOfRows(HWND list, int rowIndex, int value);
