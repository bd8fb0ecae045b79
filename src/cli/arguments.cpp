/*
 * Turns the console program's arguments into CliOptions and supplies the texts its messages need.
 * ParseArguments walks the arguments once. SplitOption separates a name from an inline value,
 * flags set booleans through a lookup table, and value options take their text inline or from the
 * next argument, with BitsOfText and JobsOfText checking the numbers. The first unusable argument
 * stops parsing and leaves its message in ParsedArguments::error, so later arguments are never
 * read. UsageText fills the bits choices and default into the help, and AllLayoutLabels with
 * JoinLabels list layout labels for messages.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "job/output_bits.h"

namespace {

// Only the Bits box's own texts: "016" or "16 " is a typing error, not 16 bits; 0 for anything else.
int BitsOfText(const std::wstring& value) {
    // Compares the whole text with each choice's decimal form, so "24" matches only 24; a miss
    // returns 0, which the caller checks with IsBitsChoice.
    for (const int bits : kBitsChoices)
        if (value == std::to_wstring(bits))
            return bits;
    return 0;
}

// hasValue tells "--out=" (a value, though empty) from "--out" alone, which takes the next
// argument instead.
struct Option {
    std::wstring name;
    std::wstring value;
    bool hasValue = false;
};

// "--name=value" keeps its value; "--name" alone has none yet.
Option SplitOption(const std::wstring& argument) {
    Option option;
    // Only the first '=' splits, so "--out=a=b" gives the value "a=b"; without one, substr up to
    // npos keeps the whole argument as the name.
    const size_t equals = argument.find(L'=');
    option.name = argument.substr(0, equals);
    if (equals != std::wstring::npos) {
        option.value = argument.substr(equals + 1);
        option.hasValue = true;
    }
    return option;
}

// A whole number in [0, kMostJobs]; -1 for anything else.
int JobsOfText(const std::wstring& value) {
    // At most two digits and no sign or space keeps stoi from overflowing: "65" passes this test
    // but exceeds kMostJobs and gives -1, while "100" and "-1" fail here.
    if (value.empty() || value.size() > 2 ||
        !std::all_of(value.begin(), value.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return -1;
    const int jobs = std::stoi(value);
    return jobs <= kMostJobs ? jobs : -1;
}

bool IsAscii(const std::wstring& text) {
    // Excluding NUL and anything from 0x80 up means narrowing each wchar_t to char for the layout
    // keeps every value unchanged.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c > 0 && c < 0x80; });
}

} // namespace

ParsedArguments ParseArguments(const std::vector<std::wstring>& arguments) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    bool optionsEnded = false;
    // i also advances inside the loop when a value option takes the following argument.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // "/?" is how Windows' own tools are asked for help; no file is named so.
        if (!optionsEnded && (argument == L"/?" || argument == L"-?")) {
            options.help = true;
            continue;
        }
        // A lone "-" is shorter than two characters and counts as an input; after "--", "-x" is an
        // input too.
        if (optionsEnded || argument.size() < 2 || argument[0] != L'-') {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == L"--") {
            optionsEnded = true;
            continue;
        }
        Option option = SplitOption(argument);
        // A flag never takes a value, so "--json=1" is an error rather than true.
        const std::pair<const wchar_t*, bool*> flags[] = {
            {L"--help", &options.help},       {L"-h", &options.help},
            {L"--version", &options.version}, {L"--rf64", &options.rf64},
            {L"--drc", &options.drc},         {L"--json", &options.json},
            {L"--probe", &options.probe},     {L"--skip-done", &options.skipDone},
        };
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&](const auto& known) { return option.name == known.first; });
        if (flag != std::end(flags)) {
            if (option.hasValue) {
                parsed.error = option.name + L" takes no value.";
                return parsed;
            }
            *flag->second = true;
            continue;
        }
        const bool takesValue = option.name == L"--layout" || option.name == L"--bits" || option.name == L"--out" ||
                                option.name == L"--launcher" || option.name == L"--jobs";
        if (!takesValue) {
            parsed.error = L"Unknown option " + option.name + L".";
            return parsed;
        }
        if (!option.hasValue) {
            // A value option given as the last argument has nothing to take.
            if (i + 1 >= arguments.size()) {
                parsed.error = option.name + L" needs a value.";
                return parsed;
            }
            // The next argument is taken even if it starts with '-': "--out --json" makes "--json"
            // the folder.
            option.value = arguments[++i];
        }
        // Reached from "--layout=" or from an empty next argument.
        if (option.value.empty()) {
            parsed.error = option.name + L" needs a value.";
            return parsed;
        }
        if (option.name == L"--layout") {
            // Labels are ASCII; anything else can match none of them and is reported as unknown later.
            options.layout = IsAscii(option.value) ? std::string(option.value.begin(), option.value.end()) : "?";
        } else if (option.name == L"--bits") {
            options.bits = BitsOfText(option.value);
            if (!IsBitsChoice(options.bits)) {
                parsed.error = L"--bits takes " + BitsChoicesText(L", ", L" or ") + L", not " + option.value + L".";
                return parsed;
            }
        } else if (option.name == L"--jobs") {
            options.jobs = JobsOfText(option.value);
            if (options.jobs < 0) {
                parsed.error =
                    L"--jobs takes a number from 0 to " + std::to_wstring(kMostJobs) + L", not " + option.value + L".";
                return parsed;
            }
        } else if (option.name == L"--out") {
            options.outFolder = option.value;
        } else {
            options.launcher = option.value;
        }
    }
    // Help or version alone needs no input; an earlier error has already returned, so this message
    // never replaces one.
    if (options.inputs.empty() && !options.help && !options.version)
        parsed.error = L"No input file given.";
    return parsed;
}

// The bits line comes from BitsChoicesText and kDefaultBits, so it follows the choices table
// without editing the text.
std::wstring UsageText() {
    return L"Usage: ombrivox-cli [options] FILE...\n"
           L"       ombrivox-cli --probe [--json] FILE...\n"
           L"Decodes Dolby TrueHD, AC-3 and E-AC-3 files (bare streams, or the first audio stream of an MKA, MKV,\n"
           L"MP4, M2TS or TS file) into one WAV file per channel with the Dolby Reference Player's "
           L"gst-launch-1.0.exe.\n"
           L"FILE may hold * and ? in its name; a wildcard leaves out the files Ombrivox wrote for its matches.\n"
           L"\n"
           L"  --layout LABEL     output layout as the Channels list names it (\"5.1\", \"7.1.4\");\n"
           L"                     default: the one the window preselects for the input\n"
           L"  --bits " +
           BitsChoicesText(L"|", L"|") + L"    sample size (default " + std::to_wstring(kDefaultBits) +
           L")\n"
           L"  --drc              enable dynamic range control (TrueHD and Atmos inputs; for AC-3 and E-AC-3\n"
           L"                     without Atmos the decoder keeps it off whatever is chosen)\n"
           L"  --rf64             one multichannel RF64 file instead of one WAV per channel\n"
           L"  --out FOLDER       where the outputs go (default: beside each input)\n"
           L"  --jobs N           decode up to N files at once (default 1; 0: one per logical processor)\n"
           L"  --skip-done        leave out files whose report beside their outputs shows the same job done,\n"
           L"                     with the outputs still there: a stopped batch run again does only the rest\n"
           L"  --launcher PATH    the gst-launch-1.0.exe to use, or its folder (default: its default place,\n"
           L"                     then the folder saved with the window's DRP button)\n"
           L"  --json             print the results as JSON on standard output\n"
           L"  --probe            only show what each file holds and which layouts it is offered; needs no launcher\n"
           L"  -h, --help, /?     this text\n"
           L"  --version          the program's version\n"
           L"\n"
           L"Progress and messages go to standard error, the summary table (or the JSON) to standard output.\n"
           L"Exit code: 0 when every file was decoded (or skipped), 1 when a file failed, 2 for unusable\n"
           L"arguments, no launcher or missing FFmpeg DLLs, 3 when the program itself failed (an internal error),\n"
           L"130 when Ctrl+C ended the batch.\n";
}

// Scans the labels gathered so far, so a label keeps the place of its first table (AC-3, then
// TrueHD, then Atmos).
std::vector<std::string> AllLayoutLabels(const LayoutTableSet& tables) {
    std::vector<std::string> labels;
    for (const LayoutTable* table : {&tables.ac3, &tables.truehd, &tables.atmos}) {
        for (const LayoutEntry& entry : *table) {
            if (std::find(labels.begin(), labels.end(), entry.label) == labels.end())
                labels.push_back(entry.label);
        }
    }
    return labels;
}

// For {"2.0", "2.1"} the first label goes in bare and the second after ", ", giving "2.0, 2.1"; an
// empty list gives "".
std::string JoinLabels(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels)
        text += (text.empty() ? "" : ", ") + label;
    return text;
}
