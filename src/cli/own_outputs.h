#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Of the file names one wildcard matched in one folder, folded to one case as the file system compares them: which
// are files this program writes for another of them (its channels, RF64 file, report or extracted stream), so that a
// batch run again in the same folder does not take them for inputs.
std::vector<bool> WrittenForOthers(const std::vector<std::wstring>& foldedNames);

// "ombrivox-cli: *: left out 14 files that Ombrivox wrote for the inputs it matches.\n"
std::string LeftOutText(const std::string& pattern, size_t count);
