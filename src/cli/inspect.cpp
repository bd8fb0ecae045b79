#include "cli/inspect.h"

#include "framework/paths.h"
#include "framework/text.h"
#include "job/command_builder.h"
#include "media/report.h"

namespace {

// The media layer reports through one sink for the whole process; each batch thread points it at its own text. A
// pointer, not a string: a thread_local the runtime must destroy makes MinGW's runtime delete a thread key at exit,
// which can hang the process after a parallel batch.
thread_local std::wstring* lastMediaError = nullptr;

void KeepMediaError(const wchar_t* message) {
    if (lastMediaError)
        *lastMediaError = message;
}

// Points this thread's sink at `text` while it lives.
class MediaErrorInto {
public:
    explicit MediaErrorInto(std::wstring& text) { lastMediaError = &text; }
    ~MediaErrorInto() { lastMediaError = nullptr; }
    MediaErrorInto(const MediaErrorInto&) = delete;
    MediaErrorInto& operator=(const MediaErrorInto&) = delete;
};

} // namespace

InputChoice InspectInput(const std::wstring& path, const LayoutTableSet& tables, std::wstring& failure) {
    SetMediaErrorSink(KeepMediaError);
    std::wstring error;
    InputChoice choice;
    {
        const MediaErrorInto into(error);
        choice = ChooseForInput(path, tables);
    }
    if (!choice.opened)
        failure = error.empty() ? L"Cannot open input file!" : error;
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
    for (size_t i = 0; i < decision.offer.count && i < table.size(); ++i)
        probe.offered.push_back(table[i].label);
    if (decision.offer.selected < table.size()) {
        probe.preselected = table[decision.offer.selected].label;
        probe.rows = table[decision.offer.selected].names;
    }
    return probe;
}
