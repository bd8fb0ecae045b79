#pragma once

#include <string>
#include <vector>

// What the window shows after choosing one file, as --probe prints it; texts in UTF-8.
struct ProbeResult {
    std::string input;
    // Why the window would not take the file (its own box text); empty when it would.
    std::string refusal;
    std::string kind;         // the input kind's name, as reports give it
    std::string presentation; // the TrueHD presentation the launcher decodes; empty for other kinds
    int channels = 0;
    std::string channelLayout; // FFmpeg's name of the stream's layout, such as "5.1(side)"
    double durationSeconds = 0;
    int sampleRate = 0;
    std::vector<std::string> offered; // the Channels list's labels, in its order
    std::string preselected;          // the label it preselects
    std::vector<std::string> rows;    // the channel rows shown for that layout

    bool accepted() const { return refusal.empty(); }
};

// One block per file: its path on a line, then indented facts, or its refusal.
std::string ProbeText(const std::vector<ProbeResult>& results);

// {"files": [...]} with one object per file in the order given.
std::string ProbeJson(const std::vector<ProbeResult>& results);

// 0 when the window would take every file, otherwise 1.
int ProbeExitCode(const std::vector<ProbeResult>& results);

// "1:02:03.45", or "unknown" for a duration the container does not tell.
std::string DurationText(double seconds);
