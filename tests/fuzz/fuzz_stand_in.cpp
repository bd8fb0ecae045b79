// The stand-in launcher's command line and pipeline reading; arguments are separated by zero bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline.h"

// Zero bytes split the input into arguments, starting from one empty argument: "a\0b" gives {"a",
// "b"}, and a leading zero gives an empty first argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    const stand_in::CommandLine line = stand_in::ParseCommandLine(arguments);
    if (!line.error.empty())
        return 0;
    const stand_in::ParseResult parsed = stand_in::ParsePipeline(stand_in::JoinArguments(line.pipeline));
    if (!parsed.error.empty())
        return 0;
    const auto& pipeline = parsed.pipeline;
    // Every link must refer to elements that exist.
    for (const auto& link : pipeline.links)
        if (link.from >= pipeline.elements.size() || link.to >= pipeline.elements.size())
            std::abort();
    const stand_in::PlanResult planned = stand_in::PlanDecode(pipeline);
    // An output's channel must lie below the number of channel names, with at least one channel
    // allowed, so channel 0 passes when the plan names no channels.
    for (const auto& output : planned.plan.outputs)
        if (output.channel >= std::max<size_t>(planned.plan.channelNames.size(), 1))
            std::abort();
    return 0;
}
