/*
 * Assembles one pipeline command line from JobSettings. It chains a file source, the parser and
 * decoder elements chosen by input kind, the output layout id and an optional sample conversion.
 * It then ends in either a single RF64 file sink or a deinterleave with one WAV sink per included
 * channel. The written paths are recorded in PipelineCommand beside the line for WrittenFiles, and
 * each path may be rewritten by the launcher's path form before being backslash-escaped and
 * quoted.
 */
#include "job/command_builder.h"

#include <algorithm>

#include "framework/text.h"
#include "job/launcher.h"
#include "job/output_names.h"

std::wstring ReplaceAll(std::wstring text, const std::wstring& pattern, const std::wstring& replacement) {
    if (pattern.empty())
        return text;
    // The search resumes past the inserted text, so a replacement that contains the pattern is
    // never rescanned and the loop ends: C:\dir becomes C:\\dir.
    for (size_t at = text.find(pattern); at != std::wstring::npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
    return text;
}

std::wstring EscapePipelinePath(const std::wstring& path) {
    return ReplaceAll(path, L"\\", L"\\\\");
}

namespace {

std::wstring ParserElement(InputKind kind) {
    switch (kind) {
    case InputKind::TrueHd:
    case InputKind::TrueHdAtmos:
        // Both TrueHD kinds use the TrueHD parser, and both AC-3 family kinds use the AC-3 parser.
        return L"dlbtruehdparse align-major-sync=false ! ";
    case InputKind::Ac3:
    case InputKind::Eac3Atmos:
        break;
    }
    return L"dlbac3parse enable-metadata=false ! ";
}

std::wstring DecoderElement(const JobSettings& settings) {
    const std::wstring drcOn = L"truehddec-drc-mode=2 ";
    const std::wstring drcSuppressed = L"ac3dec-drc-suppress=true ";
    const std::wstring presentation = DecoderPresentation(settings.kind, settings.truehdPresentation);
    switch (settings.kind) {
    case InputKind::Ac3:
        // Dynamic range control stays suppressed for this kind whatever the check box says.
        return L"dlbaudiodecbin " + drcSuppressed + (settings.drcEnabled ? L"" : drcSuppressed);
    case InputKind::TrueHd:
    case InputKind::TrueHdAtmos:
        // The TrueHD kinds turn dynamic range control on only when it is chosen, while E-AC-3
        // Atmos below instead suppresses it when it is not chosen.
        return L"dlbaudiodecbin truehddec-presentation=" + presentation + L" " + (settings.drcEnabled ? drcOn : L"");
    case InputKind::Eac3Atmos:
        break;
    }
    return L"dlbaudiodecbin truehddec-presentation=" + presentation + L" " +
           (settings.drcEnabled ? L"" : drcSuppressed);
}

std::wstring SampleConversion(int bits) {
    switch (bits) {
    case 16:
        return L"audioconvert ! audioresample ! audio/x-raw,format=S16LE ! ";
    case 24:
        return L"audioconvert ! audioresample ! audio/x-raw,format=S24LE ! ";
    // Any other bit depth adds no conversion and keeps the decoder's own sample format.
    default:
        return L"";
    }
}

} // namespace

std::wstring DecoderPresentation(InputKind kind, const std::wstring& truehdPresentation) {
    switch (kind) {
    case InputKind::Ac3:
        // Plain TrueHD passes inspection's presentation through, and both Atmos kinds fall through
        // to "16".
        return {};
    case InputKind::TrueHd:
        return truehdPresentation;
    case InputKind::TrueHdAtmos:
    case InputKind::Eac3Atmos:
        break;
    }
    return L"16";
}

std::vector<std::wstring> WrittenFiles(const PipelineCommand& command) {
    std::vector<std::wstring> files;
    if (!command.rf64OutputPath.empty())
        files.push_back(command.rf64OutputPath);
    for (const ChannelFile& channel : command.channelFiles)
        files.push_back(channel.path);
    return files;
}

bool DrcApplied(InputKind kind, bool drcChosen) {
    // This agrees with DecoderElement, which keeps dynamic range control suppressed for the Ac3
    // kind whatever the choice.
    return kind != InputKind::Ac3 && drcChosen;
}

PipelineCommand BuildPipelineCommand(const JobSettings& settings, LauncherPathForm pathForm) {
    PipelineCommand result;
    result.parserElement = ParserElement(settings.kind);
    result.decoderElement = DecoderElement(settings);
    const auto location = [pathForm](const std::wstring& path) {
        // A null pathForm leaves paths as they are.
        return L"location=\"" + EscapePipelinePath(pathForm ? pathForm(path) : path) + L"\"";
    };

    // Every output name is the output path without its extension plus a suffix, so out.wav gives
    // out followed by the RF64 or channel suffix.
    const std::wstring plainBase = RemoveExtension(settings.outputPath);
    result.outputBase = plainBase;
    std::wstring& line = result.commandLine;
    line = settings.toolCommand + L" --force-position --gst-plugin-path " + PluginPathArgument(settings.pluginPrefix) +
           L" filesrc " + location(settings.inputPath) + L" ! " + result.parserElement + result.decoderElement +
           L"out-ch-config=" + std::to_wstring(settings.layout.id) + L" ! " + SampleConversion(settings.bits);

    if (settings.rf64Enabled) {
        result.rf64OutputPath = plainBase + kRf64Suffix;
        line += L"wavenc ! audio/x-rf64 ! filesink " + location(result.rf64OutputPath);
        // RF64 writes the whole interleaved stream to one file, so no channel files are listed.
        return result;
    }

    line += L"deinterleave name=d";
    for (size_t i = 0; i < settings.layout.names.size(); ++i) {
        // Skipped channels keep their pad index, so src_i still names channel i: including only
        // channels 0 and 2 gives d.src_0 and d.src_2.
        if (!settings.IsChannelIncluded(i))
            continue;
        const std::wstring suffix = ChannelFileSuffix(i, settings.layout.names[i]);
        result.channelFiles.push_back({plainBase + suffix, i});
        line += L" d.src_" + std::to_wstring(i) + L" ! queue ! wavenc ! filesink " + location(plainBase + suffix);
    }
    return result;
}
