// The console companion: decodes one or many files from the command line with the window program's job core.
#include <windows.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/console.h"
#include "cli/inspect.h"
#include "cli/own_outputs.h"
#include "cli/probe.h"
#include "cli/summary.h"
#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "job/launcher.h"
#include "job/launcher_location.h"
#include "media/ffmpeg_libraries.h"
#include "version.h"

namespace {

constexpr int kUsageExitCode = 2;
// Not the user's doing: a fault of the program, which must not read as unusable arguments.
constexpr int kInternalExitCode = 3;

// The handler runs on a thread of its own; the batch it interrupts must outlive that call.
std::mutex batchMutex;
Batch* activeBatch = nullptr;
// Set once the batch has printed its summary; a closing console waits for it.
HANDLE batchDone = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    {
        std::lock_guard<std::mutex> lock(batchMutex);
        if (activeBatch)
            activeBatch->Interrupt();
    }
    // Closing the console ends the process when this returns: the current file's end and the summary come first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && batchDone)
        WaitForSingleObject(batchDone, 4000);
    return TRUE;
}

int UsageError(const ConsoleStream& err, const std::string& text) {
    err.Write("ombrivox-cli: " + text + "\nTry ombrivox-cli --help.\n");
    return kUsageExitCode;
}

// --launcher names the file itself, as the window's DRP button does, or its folder, as the saved folder does;
// otherwise the window's search.
bool SettleLauncher(const CliOptions& options, const ConsoleStream& err, LauncherLocation& launcher) {
    if (options.launcher.empty()) {
        launcher = FindLauncher();
        if (!launcher.found)
            err.Write("ombrivox-cli: " + ToUtf8(kNoLauncherText) +
                      "\nombrivox-cli: in the console, name it with --launcher PATH (the file or its folder), or pick "
                      "it once with the window's DRP button.\n");
        return launcher.found;
    }
    const DWORD attributes = GetFileAttributesW(kavrel::LongPathForm(options.launcher).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        err.Write("ombrivox-cli: " + ToUtf8(options.launcher) + ": " +
                  (missing ? std::string("no such file or folder.")
                           : ToUtf8(kavrel::SystemErrorText(error, options.launcher))) +
                  "\n");
        return false;
    }
    const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // The file's own folder, however it was given: "gst-launch-1.0.exe" alone is the one in the current folder.
    const std::wstring given = kavrel::FullPathName(options.launcher);
    if (!isFolder && !IsLauncherFile(given)) {
        err.Write("ombrivox-cli: " + ToUtf8(options.launcher) + ": " + ToUtf8(kNotLauncherFileText) + "\n");
        return false;
    }
    launcher = LauncherIn(isFolder ? given : LauncherFolderOf(given));
    if (!launcher.found)
        err.Write("ombrivox-cli: " + ToUtf8(isFolder ? LauncherPath(launcher.folder) : options.launcher) +
                  ": no such file.\n");
    return launcher.found;
}

LayoutTableSet Tables() {
    static const LayoutTable atmos = LoadLayoutTable(atmosLayoutsJson);
    static const LayoutTable ac3 = LoadLayoutTable(ac3LayoutsJson);
    static const LayoutTable truehd = LoadLayoutTable(truehdLayoutsJson);
    return {atmos, ac3, truehd};
}

bool LoadFFmpeg(const ConsoleStream& err) {
    if (MediaError failure; !LoadFFmpegLibraries(failure)) {
        err.Write("ombrivox-cli: " + ToUtf8(failure.text) + "\n");
        return false;
    }
    // The inspection's stream dump and FFmpeg's own error lines would bury the batch's messages.
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

// The wildcards' matches, each wildcard's files written for its other matches left out with a line that says so.
std::vector<std::wstring> Inputs(const CliOptions& options, const ConsoleStream& err) {
    const ExpandedInputs expanded = ExpandInputs(options.inputs);
    for (const auto& [pattern, count] : expanded.leftOut)
        err.Write(LeftOutText(ToUtf8(pattern), count));
    return expanded.inputs;
}

int Probe(const CliOptions& options, const ConsoleStream& out, const ConsoleStream& err) {
    if (!LoadFFmpeg(err))
        return kUsageExitCode;
    std::vector<ProbeResult> results;
    // A probe writes nothing: names that would write the same files are all looked at.
    for (const std::wstring& input : Inputs(options, err)) {
        if (!HasPattern(input)) {
            results.push_back(ProbeInput(input, Tables()));
            continue;
        }
        ProbeResult unmatched;
        unmatched.input = ToUtf8(input);
        unmatched.refusal = kNoMatchText;
        results.push_back(unmatched);
    }
    out.Write(options.json ? ProbeJson(results) + "\n" : ProbeText(results));
    return ProbeExitCode(results);
}

bool MakeOutputFolder(const std::wstring& folder, const ConsoleStream& err) {
    const DWORD attributes = GetFileAttributesW(kavrel::LongPathForm(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        err.Write("ombrivox-cli: --out " + ToUtf8(folder) + " is a file, not a folder.\n");
        return false;
    }
    if (kavrel::CreateFolders(folder))
        return true;
    // Asked once more for the folder itself, the system names the reason: a missing drive, a right denied.
    const DWORD error =
        CreateDirectoryW(kavrel::LongPathForm(folder).c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
    err.Write("ombrivox-cli: cannot make the folder " + ToUtf8(folder) + ": " +
              ToUtf8(kavrel::SystemErrorText(error, folder)) + "\n");
    return false;
}

int RunBatch(CliOptions options, const ConsoleStream& out, const ConsoleStream& err) {
    const LayoutTableSet tables = Tables();
    const std::vector<std::string> labels = AllLayoutLabels(tables);
    if (!options.layout.empty() && std::find(labels.begin(), labels.end(), options.layout) == labels.end())
        return UsageError(err, "unknown layout " + options.layout + "; the layouts are " + JoinLabels(labels) + ".");

    LauncherLocation launcher;
    if (!SettleLauncher(options, err, launcher))
        return kUsageExitCode;
    if (!options.outFolder.empty() && !MakeOutputFolder(options.outFolder, err))
        return kUsageExitCode;

    if (!LoadFFmpeg(err))
        return kUsageExitCode;
    if (options.jobs == 0)
        options.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
    Batch batch(options, launcher, tables, err);

    {
        std::lock_guard<std::mutex> lock(batchMutex);
        activeBatch = &batch;
    }
    // A process started in a group of its own begins with Ctrl+C ignored; a batch must still be stoppable.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    const std::vector<FileResult> results = batch.Run(PlanInputs(Inputs(options, err), options.outFolder));
    {
        std::lock_guard<std::mutex> lock(batchMutex);
        activeBatch = nullptr;
    }
    const bool interrupted = batch.Interrupted();

    const ConsoleStream& tableStream = options.json ? err : out;
    // Redirected, the table goes to a file or a program, where rows do not wrap and are read whole: no width.
    TableFit fit;
    fit.width = tableStream.Columns();
    fit.ellipsis = tableStream.DrawsInOneCell(L'\u2026') ? "\u2026" : "...";
    fit.rule = tableStream.Rule();
    tableStream.Write("\n" + SummaryTable(results, interrupted, fit));
    if (options.json)
        out.Write(ResultsJson(results, interrupted) + "\n");
    return BatchExitCode(results, interrupted);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const ConsoleStream out(STD_OUTPUT_HANDLE);
    const ConsoleStream err(STD_ERROR_HANDLE);
    const ParsedArguments parsed = ParseArguments(std::vector<std::wstring>(argv + 1, argv + argc));
    if (!parsed.ok())
        return UsageError(err, ToUtf8(parsed.error));
    if (parsed.options.help) {
        out.Write(ToUtf8(UsageText()));
        return 0;
    }
    if (parsed.options.version) {
        out.Write("ombrivox-cli " OMBRIVOX_VERSION_TEXT "\n");
        return 0;
    }

    kavrel::ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    batchDone = done.Get();
    int exitCode = kUsageExitCode;
    try {
        exitCode = parsed.options.probe ? Probe(parsed.options, out, err) : RunBatch(parsed.options, out, err);
    } catch (const std::exception& error) {
        err.Write(std::string("ombrivox-cli: internal error: ") + error.what() + "\n");
        exitCode = kInternalExitCode;
    }
    SetEvent(done.Get());
    return exitCode;
}
