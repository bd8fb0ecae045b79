#pragma once

#include <windows.h>

#include <cstddef>

#include "layouts/layout_catalogue.h"

// The Channels box. Its items carry their table index, so the selection never depends on how the box sorts texts.

// Lists entries [0, count) of `table`.
void FillLayoutBox(HWND box, const LayoutTable& table, std::size_t count);

// Selects the item of table entry `tableIndex`; nothing when no item has it.
void SelectLayout(HWND box, int tableIndex);

// Table index of the selection, -1 when nothing is selected (a typed text leaves none).
int SelectedLayout(HWND box);
