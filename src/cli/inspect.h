#pragma once

#include <string>

#include "cli/probe.h"
#include "inspection/input_choice.h"

// Inspects one input as the window does, on any thread; `failure` gets the media layer's own text when the file
// cannot be opened ("Cannot open input file!").
InputChoice InspectInput(const std::wstring& path, const LayoutTableSet& tables, std::wstring& failure);

// What the window would show after choosing `given`.
ProbeResult ProbeInput(const std::wstring& given, const LayoutTableSet& tables);
