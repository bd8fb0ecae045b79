#pragma once

#include <string>
#include <vector>

#include "inspection/input_rules.h"
#include "job/output_bits.h"

// The most files --jobs runs at once: each is a launcher decoding on a core of its own.
constexpr int kMostJobs = 64;

// What the console program was asked to do.
struct CliOptions {
    std::vector<std::wstring> inputs; // as given; patterns are expanded by the caller
    std::string layout;               // a Channels label such as "7.1.4"; empty: what the window would select
    int bits = kDefaultBits;
    bool rf64 = false;
    bool drc = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool probe = false;     // inspect and print what the window would offer; nothing is decoded
    bool skipDone = false;  // leave out inputs whose report shows the same job done and whose outputs are intact
    int jobs = 1;           // files decoded at once; 0: one per logical processor
    std::wstring outFolder; // empty: beside each input
    std::wstring launcher;  // path of gst-launch-1.0.exe; empty: the default place, then the saved folder
};

struct ParsedArguments {
    CliOptions options;
    std::wstring error; // non-empty when the arguments cannot be used

    bool ok() const { return error.empty(); }
};

// Reads the arguments after the program's name; "--name value" and "--name=value" both work, "--" ends the options.
ParsedArguments ParseArguments(const std::vector<std::wstring>& arguments);

// The text of --help.
std::wstring UsageText();

// Every label of the three tables, each once, in table order.
std::vector<std::string> AllLayoutLabels(const LayoutTableSet& tables);

// "2.0, 2.1, 3.0": labels as a message lists them.
std::string JoinLabels(const std::vector<std::string>& labels);
