#pragma once

#include <windows.h>

#include <memory>

class GUI;

extern HINSTANCE moduleInstance;
extern std::unique_ptr<GUI> mainPage;
extern HWND statusBar;

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL InitMainWindow(HWND window);

// Right edges of the status bar's three parts for a main window client width.
void StatusBarPartEdges(int clientWidth, int edges[3]);

// The process entry's work: returns the exit code.
int RunProgram(HINSTANCE instance, const wchar_t* commandLine);
