/*
 * Process entry: RunProgram does all the work and returns the exit code.
 */
#include <windows.h>

#include "app/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    return RunProgram(instance, commandLine);
}
