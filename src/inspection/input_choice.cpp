#include "inspection/input_choice.h"

#include "media/input.h"

InputChoice ChooseForInput(const std::wstring& path, const LayoutTableSet& tables) {
    InputChoice choice;
    input file;
    if (!file.open(path))
        return choice;
    const stream_info& info = *file.stream(0)->info();
    choice.opened = true;
    choice.inputChannelMask = static_cast<uint32_t>(info.channel_mask());
    choice.timing = {info.duration_seconds, info.sample_rate};
    choice.truehdPresentation = info.channels_text;
    choice.inputFormat = file.format_name();
    choice.channels = info.channels;
    choice.layoutText = info.layout_text;
    choice.decision = DecideInput(info.codec_text, info.layout_text, info.channels, tables);
    return choice;
}
