#pragma once

#include <string>
#include <vector>

#include "layouts/layout_catalogue.h"

// What the page shows when OK is pressed, before anything is taken for a job.
struct JobChoice {
    bool inputAccepted = false;            // the last inspection accepted the input
    const LayoutTable* offered = nullptr;  // the table the Channels box lists
    int layoutIndex = -1;                  // table index of its selection
    int bitsIndex = -1;                    // Bits box selection
    std::wstring outputPath;
    bool rf64 = false;
    std::vector<bool> rowIncluded;         // check box of each row
};

// Why no job can start with this choice, in words for a message box; empty when it can start.
std::wstring RefuseJob(const JobChoice& choice);
