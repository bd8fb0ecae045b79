#pragma once

// Running Debian's own programs from the native tests, without a shell in between.
#include <string>
#include <vector>

struct ProgramRun {
    bool started = false;
    int exitCode = -1; // -1 when it did not exit by itself
    std::string output;
};

// Where `name` is on PATH, or empty.
std::string FindOnPath(const std::string& name);

// Runs `program` with `arguments` in a UTF-8 locale and waits for it; `output` gets its standard output, and its
// standard error too when `withErrors` (otherwise that goes nowhere).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool withErrors);
