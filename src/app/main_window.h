#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class GUI;

extern HINSTANCE moduleInstance;
extern std::unique_ptr<GUI> mainPage;
extern HWND statusBar;

// What DialogBoxParamW returns when the window could not be set up (the program exits with 1, as after a close).
constexpr INT_PTR kStartupFailed = 2;

struct NamedLayoutDocument {
    const char* name;
    std::string text;
};

// Shows a box naming the first damaged document, owned by `owner`, and returns false; true when all are usable.
bool CheckLayoutDocuments(HWND owner, const std::vector<NamedLayoutDocument>& documents);

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL InitMainWindow(HWND window);
// The page from dialog template `templateId`, owned by `owner` and of that size; null, after a box that says why,
// when the dialog could not be made.
std::unique_ptr<GUI> CreatePage(HWND owner, int templateId, int width, int height);

// Right edges of the status bar's three parts for a main window client width.
void StatusBarPartEdges(int clientWidth, int edges[3]);

// The process entry's work: returns the exit code.
int RunProgram(HINSTANCE instance, const wchar_t* commandLine);
