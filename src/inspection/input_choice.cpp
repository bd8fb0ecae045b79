/*
 * Inspects one input: it opens the file, copies stream 0's facts into an InputChoice, and derives
 * the decision and the timing from them. A failed open returns early with only `failure` set.
 */
#include "inspection/input_choice.h"

#include "media/input.h"

InputChoice ChooseForInput(const std::wstring& path, const LayoutTableSet& tables) {
    InputChoice choice;
    input file;
    if (!file.open(path)) {
        choice.failure = file.error();
        return choice;
    }
    const stream_info& info = *file.stream(0)->info();
    choice.opened = true;
    choice.inputChannelMask = static_cast<uint32_t>(info.channel_mask());
    choice.truehdPresentation = info.channels_text;
    choice.inputFormat = file.format_name();
    choice.channels = info.channels;
    choice.layoutText = info.layout_text;
    // The decision rests only on the codec text, the layout text and the channel count; the mask,
    // the presentation and the format are carried along for later use.
    choice.decision = DecideInput(info.codec_text, info.layout_text, info.channels, tables);
    choice.timing = TimingOf(choice.decision.kind, choice.inputFormat,
                             {info.duration_seconds, info.duration_from_bit_rate, info.bit_rate, file.file_bytes()},
                             info.sample_rate);
    return choice;
}
