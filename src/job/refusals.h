#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspection/input_kind.h"
#include "job/space_check.h"
#include "layouts/layout_catalogue.h"

// What the user chose for a job, as the page's controls or the console program's options show it, with what
// inspection found out about the input and where the launcher is.
struct JobChoice {
    bool inputAccepted = false; // the last inspection accepted the input
    std::wstring inputPath;
    InputKind kind = InputKind::Ac3;
    std::wstring truehdPresentation;
    uint32_t inputChannelMask = 0;
    InputTiming timing;
    std::string inputFormat;

    const LayoutTable* offered = nullptr; // the table the Channels box lists
    int layoutIndex = -1;                 // table index of its selection
    int bits = 0;                         // 16, 24 or 32; 0 when the Bits box has no selection
    std::wstring outputPath;
    bool drc = false;
    bool rf64 = false;
    std::vector<bool> rowIncluded; // check box of each row

    std::wstring toolCommand;  // the quoted launcher path
    std::wstring pluginPrefix; // opening quote, launcher folder, trailing backslash
};

// Why no job can start with this choice, in words for a message box; empty when it can start.
std::wstring RefuseJob(const JobChoice& choice);
