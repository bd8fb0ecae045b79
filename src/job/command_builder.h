#pragma once

#include <string>
#include <vector>

#include "inspection/input_kind.h"
#include "job/output_bits.h"
#include "layouts/layout_catalogue.h"

// Snapshot of the page's settings at the start of a job.
struct JobSettings {
    std::wstring inputPath;
    std::wstring outputPath;
    InputKind kind = InputKind::TrueHdAtmos;
    LayoutEntry layout;
    std::wstring truehdPresentation; // channel count of the input, used for plain TrueHD only
    int bits = kDefaultBits;         // one of kBitsChoices: 16 and 24 convert the samples, 32 keeps them as decoded
    bool drcEnabled = false;
    bool rf64Enabled = false;
    // Per channel index; a channel past the end of this list counts as included.
    std::vector<bool> channelIncluded;
    std::wstring toolCommand;  // quoted launcher path
    std::wstring pluginPrefix; // opening quote, launcher folder, trailing backslash

    bool IsChannelIncluded(size_t index) const { return index >= channelIncluded.size() || channelIncluded[index]; }
};

// One mono file of a per-channel job: its own path (not escaped for the launcher) and the layout channel it holds.
struct ChannelFile {
    std::wstring path;
    size_t channel = 0;
};

struct PipelineCommand {
    std::wstring commandLine;
    std::wstring parserElement;
    std::wstring decoderElement;
    std::wstring rf64OutputPath; // the RF64 file's own path (not escaped for the launcher); empty for WAV files
    std::vector<ChannelFile> channelFiles; // per-channel jobs only
    std::wstring outputBase;               // the output path without its extension: every written file's start
};

// The form in which the launcher is handed a file's path; null hands each path over as the settings name it.
using LauncherPathForm = std::wstring (*)(const std::wstring& path);

// The paths kept in the result are the settings' own; only the command line takes `pathForm`'s.
PipelineCommand BuildPipelineCommand(const JobSettings& settings, LauncherPathForm pathForm = nullptr);

// The presentation the decoder renders: plain TrueHD its own channel count, Atmos in TrueHD or E-AC-3 the object
// presentation, 16; empty for AC-3, which has none.
std::wstring DecoderPresentation(InputKind kind, const std::wstring& truehdPresentation);

// The files the launcher writes: the RF64 file, or the mono files in channel order.
std::vector<std::wstring> WrittenFiles(const PipelineCommand& command);

// Whether the decoder applies dynamic range control: as chosen, except for AC-3 and E-AC-3 without Atmos, where the
// command keeps it suppressed whatever the choice.
bool DrcApplied(InputKind kind, bool drcChosen);

// Doubles every backslash, as GStreamer's pipeline syntax unescapes them inside quoted values.
std::wstring EscapePipelinePath(const std::wstring& path);

// Replaces every occurrence of `pattern`; the search resumes behind each replacement, so it is never rescanned.
std::wstring ReplaceAll(std::wstring text, const std::wstring& pattern, const std::wstring& replacement);
