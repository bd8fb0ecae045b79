/*
 * Works out what the window would show for one input. InspectInput runs ChooseForInput and joins
 * an open failure's text and reason into one message. ProbeInput builds a ProbeResult from that
 * choice and stops at the first refusal, either a file that does not open or a decision that does
 * not accept it, leaving only input and refusal set. Otherwise it copies the kind, channels,
 * layout, timing and labels from the family's table.
 */
#include "cli/inspect.h"

#include "framework/paths.h"
#include "framework/text.h"
#include "job/command_builder.h"

InputChoice InspectInput(const std::wstring& path, const LayoutTableSet& tables, std::wstring& failure) {
    InputChoice choice = ChooseForInput(path, tables);
    // The reason is added after a space only when there is one, so a bare text gets no trailing
    // space.
    if (!choice.opened)
        failure = choice.failure.text + (choice.failure.reason.empty() ? L"" : L" " + choice.failure.reason);
    return choice;
}

ProbeResult ProbeInput(const std::wstring& given, const LayoutTableSet& tables) {
    ProbeResult probe;
    probe.input = ToUtf8(given);
    std::wstring failure;
    const InputChoice choice = InspectInput(kavrel::FullPathName(given), tables, failure);
    if (!choice.opened) {
        probe.refusal = ToUtf8(failure);
        return probe;
    }
    if (!choice.decision.accepted()) {
        probe.refusal = ToUtf8(choice.decision.rejection);
        return probe;
    }
    const InputDecision& decision = choice.decision;
    probe.kind = InputKindName(decision.kind);
    // TrueHD streams carry presentations to choose from; the others are decoded as they come.
    if (decision.kind == InputKind::TrueHd || decision.kind == InputKind::TrueHdAtmos)
        probe.presentation = ToUtf8(DecoderPresentation(decision.kind, choice.truehdPresentation));
    probe.channels = choice.channels;
    probe.channelLayout = ToUtf8(choice.layoutText);
    probe.durationSeconds = choice.timing.KnownLength();
    probe.sampleRate = choice.timing.sampleRate;
    const LayoutTable& table = tables.Of(decision.family);
    // Bounded by both the offer's count and the table's size, so a count larger than the table
    // lists only the rows that exist.
    for (size_t i = 0; i < decision.offer.count && i < table.size(); ++i)
        probe.offered.push_back(table[i].label);
    // A selected index outside the table leaves preselected and rows empty.
    if (decision.offer.selected < table.size()) {
        probe.preselected = table[decision.offer.selected].label;
        probe.rows = table[decision.offer.selected].names;
    }
    return probe;
}
