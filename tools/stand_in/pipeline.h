#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stand_in {

// One element of a parsed pipeline description, named as the launcher names it ("filesink1").
struct Element {
    std::string factory;
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;

    const std::string* Property(const std::string& key) const;
};

// A link between two elements; `caps` is the filter between them, `sourcePad` a requested pad ("src_3").
struct Link {
    size_t from = 0;
    size_t to = 0;
    std::string sourcePad;
    std::string caps;
};

struct Pipeline {
    std::vector<Element> elements;
    std::vector<Link> links;
};

// Either a pipeline or the text after "WARNING: erroneous pipeline: ".
struct ParseResult {
    Pipeline pipeline;
    std::string error;
};

enum class SampleFormat { S16, S24, S32 };

struct OutputFile {
    std::string location;
    std::string sinkName; // the filesink element that writes it
    size_t channel = 0;   // layout channel index of a deinterleave branch
};

// What a parsed pipeline asks the decoder to do.
struct DecodePlan {
    std::string inputLocation;
    int channelConfig = 0;
    std::vector<std::string> channelNames; // of the requested configuration, in decoder output order
    bool suppressDrc = false;
    SampleFormat format = SampleFormat::S32;
    bool rf64 = false;               // one file holding every channel
    std::vector<OutputFile> outputs; // one per deinterleave branch, or the single file
    std::string parserFactory;       // empty when the stream goes to the decoder without a parser
    std::string parserName = "dlbtruehdparse0";
};

struct PlanResult {
    DecodePlan plan;
    std::string error;
};

// The launcher's own options, and the arguments after them that make up the pipeline.
struct CommandLine {
    bool forcePosition = false;
    std::vector<std::string> pipeline;
    std::string error; // what the launcher prints for an option it does not know
};

// Reads the arguments after the program name as the launcher does: options first, "--" ends them.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Joins the arguments left after the options the way the launcher does: blanks inside one argument are escaped so
// that they stay inside a property value.
std::string JoinArguments(const std::vector<std::string>& arguments);

// GStreamer's rule for values: a backslash takes the next character literally, quotes are kept.
std::string UnescapeValue(std::string value);

ParseResult ParsePipeline(const std::string& description);

PlanResult PlanDecode(const Pipeline& pipeline);

} // namespace stand_in
