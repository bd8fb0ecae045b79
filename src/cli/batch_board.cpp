/*
 * Turns a batch's events into console text: bars, per-file tags such as "[2/5] " and the batch's
 * time left. Start, Progress and End keep `running` sorted by file number and count ended files as
 * decoded or ended at once. On a console they return nothing, or only an ended file's last bar,
 * and Lines draws the board; redirected, they return whole tagged lines and Lines is not used.
 */
#include "cli/batch_board.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidth = 30;
// A redirected output gets a line at each multiple of this.
constexpr int kLineStep = 25;

} // namespace

std::string BarText(int percent) {
    percent = std::clamp(percent, 0, 100);
    // For example, 50 % fills 15 of 30 cells with '#' and leaves 15 as '.'.
    const int filled = percent * kWidth / 100;
    char figure[8];
    // "%4d%%" pads the figure to four characters, so 50 % gives " 50%".
    std::snprintf(figure, sizeof figure, "%4d%%", percent);
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kWidth - filled), '.') + "]" + figure;
}

std::string TimeLeftText(double elapsedSeconds, double shareDone) {
    // The first percent of a decode says little about the rest.
    if (!(shareDone >= 0.01) || shareDone >= 1 || elapsedSeconds <= 0)
        return {};
    const long long left = static_cast<long long>(elapsedSeconds * (1 - shareDone) / shareDone + 0.5);
    // A time that rounds to zero gives no text rather than "0:00:00".
    if (left <= 0)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "about %lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
    return text;
}

BatchBoard::BatchBoard(size_t fileCount, bool redrawInPlace) : files(fileCount), inPlace(redrawInPlace) {}

std::string BatchBoard::Tag(size_t number) const {
    return "[" + std::to_string(number) + "/" + std::to_string(files) + "] ";
}

std::vector<BatchBoard::Running>::iterator BatchBoard::Find(size_t number) {
    return std::find_if(running.begin(), running.end(),
                        [number](const Running& file) { return file.number == number; });
}

std::optional<std::string> BatchBoard::Start(size_t number, const std::string& name) {
    // The insertion point keeps `running` in number order, which Lines relies on.
    const auto at = std::lower_bound(running.begin(), running.end(), number,
                                     [](const Running& file, size_t n) { return file.number < n; });
    running.insert(at, Running{number, name});
    if (inPlace)
        return std::nullopt;
    return Tag(number) + name + "\n";
}

std::optional<std::string> BatchBoard::Progress(size_t number, int percent, double elapsedSeconds) {
    const auto file = Find(number);
    percent = std::clamp(percent, 0, 100);
    // Progress never goes back.
    if (file == running.end() || (file->reported && percent <= file->percent))
        return std::nullopt;
    file->reported = true;
    file->percent = std::max(file->percent, percent);
    if (file->percent > 0 && file->progressSince < 0)
        file->progressSince = elapsedSeconds;
    if (inPlace)
        return std::nullopt;
    // Only a newly reached step prints, so a launcher's ten reports a second make four lines, not hundreds.
    const int step = file->percent / kLineStep * kLineStep;
    if (step <= file->shownStep)
        return std::nullopt;
    file->shownStep = step;
    return Tag(number) + BarText(step) + "\n";
}

std::optional<std::string> BatchBoard::End(size_t number) {
    const auto file = Find(number);
    if (file == running.end())
        return std::nullopt;
    ++ended;
    // A file that never reported progress counts as ended at once.
    ++(file->reported ? endedDecoding : endedAtOnce);
    const Running ending = *file;
    running.erase(file);
    // A file that never reported progress (refused, failed before its launcher) leaves no bar.
    if (!inPlace || !ending.reported)
        return std::nullopt;
    return Tag(number) + BarText(ending.percent) + "  " + ending.name + "\n";
}

std::vector<std::string> BatchBoard::Lines(double elapsedSeconds) const {
    std::vector<std::string> lines;
    // Decoded files count whole and running ones by their fraction. For example, with 4 files, 1
    // refused, 1 decoded and 1 at 50 %, `done` is 1.5 over 3 to decode, a share of 0.5.
    double done = static_cast<double>(endedDecoding);
    bool basis = endedDecoding > 0;
    for (const Running& file : running) {
        lines.push_back(Tag(file.number) + BarText(file.percent) + "  " + file.name);
        done += file.percent / 100.0;
        basis = basis || (file.progressSince >= 0 && elapsedSeconds - file.progressSince >= kSteadySeconds);
    }
    std::string batch =
        std::to_string(ended) + " of " + std::to_string(files) + (files == 1 ? " file done" : " files done");
    // With every file ended at once, nothing is left to decode and no time is shown.
    const size_t toDecode = files - endedAtOnce;
    const std::string left =
        basis && toDecode ? TimeLeftText(elapsedSeconds, done / static_cast<double>(toDecode)) : "";
    if (!left.empty())
        batch += ", " + left;
    lines.push_back(batch);
    return lines;
}

bool BatchBoard::RedrawDue(double elapsedSeconds) {
    // The first call always redraws.
    if (lastRedraw >= 0 && elapsedSeconds - lastRedraw < kRedrawInterval)
        return false;
    lastRedraw = elapsedSeconds;
    return true;
}
