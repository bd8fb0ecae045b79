#include <windows.h>

// The window arrives with the page; until then the program only proves that it builds and starts.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
