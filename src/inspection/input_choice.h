#pragma once

#include <cstdint>
#include <string>

#include "inspection/input_rules.h"
#include "media/media_error.h"

// What choosing one input gives the page or the console program: the inspection's facts about its first audio
// stream and the decision made from them.
struct InputChoice {
    // False when the file could not be opened; `failure` says why and nothing else is set.
    bool opened = false;
    MediaError failure;
    InputDecision decision;
    uint32_t inputChannelMask = 0;
    std::wstring truehdPresentation;
    InputTiming timing;
    // FFmpeg's name of the container or stream format, which tells whether the launcher needs the stream taken out.
    std::string inputFormat;
    // The stream's channel count and FFmpeg's name of its layout ("5.1(side)"), as inspection read them.
    int channels = 0;
    std::wstring layoutText;

    bool accepted() const { return opened && decision.accepted(); }
};

// Opens the file with FFmpeg, reads its first audio stream and decides what can be made of it.
InputChoice ChooseForInput(const std::wstring& path, const LayoutTableSet& tables);
