#pragma once

#include <string>
#include <vector>

#include "inspection/input_rules.h"

// What the console program was asked to do.
struct CliOptions {
    std::vector<std::wstring> inputs; // as given; patterns are expanded by the caller
    std::string layout;               // a Channels label such as "7.1.4"; empty: what the window would select
    int bitsChoice = 2;               // index into 16, 24, 32; the window's default is 32
    bool rf64 = false;
    bool drc = false;
    bool json = false;
    bool help = false;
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
