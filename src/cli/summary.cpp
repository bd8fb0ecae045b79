#include "cli/summary.h"

#include <picojson.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Columns are aligned by characters, not by UTF-8 bytes.
size_t Characters(const std::string& text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, size_t width) {
    const size_t length = Characters(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// What the last column says: the verification's summary for a success, the reason for anything else.
std::string Details(const FileResult& result) {
    if (result.status == FileStatus::Succeeded && !result.verification.empty())
        return result.verification;
    // A launcher's error is several lines; the table keeps one row per file.
    std::string text = result.message;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

size_t CountOf(const std::vector<FileResult>& results, FileStatus status) {
    return static_cast<size_t>(
        std::count_if(results.begin(), results.end(), [status](const FileResult& r) { return r.status == status; }));
}

} // namespace

const char* StatusName(FileStatus status) {
    switch (status) {
    case FileStatus::Succeeded:
        return "succeeded";
    case FileStatus::Failed:
        return "failed";
    case FileStatus::Aborted:
        return "aborted";
    case FileStatus::Skipped:
        return "skipped";
    case FileStatus::NotRun:
        break;
    }
    return "not run";
}

int BatchExitCode(const std::vector<FileResult>& results, bool interrupted) {
    if (interrupted)
        return 130;
    const size_t done = CountOf(results, FileStatus::Succeeded) + CountOf(results, FileStatus::Skipped);
    if (results.empty() || done != results.size())
        return 1;
    return 0;
}

std::string SummaryTable(const std::vector<FileResult>& results, bool interrupted) {
    using Row = std::array<std::string, 6>;
    std::vector<Row> rows{{"File", "Result", "Layout", "Bits", "Time", "Details"}};
    for (const FileResult& result : results) {
        const bool ran =
            result.status == FileStatus::Succeeded || result.status == FileStatus::Aborted || result.elapsedSeconds > 0;
        rows.push_back({result.input, StatusName(result.status), result.layout.empty() ? "-" : result.layout,
                        result.bits ? std::to_string(result.bits) : "-", ran ? Seconds(result.elapsedSeconds) : "-",
                        Details(result)});
    }
    std::array<size_t, 6> widths{};
    for (const Row& row : rows) {
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], Characters(row[column]));
    }
    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (size_t column = 0; column + 1 < row.size(); ++column)
            line += Padded(row[column], widths[column]) + "  ";
        table += line + row.back() + "\n";
    }
    table += std::to_string(CountOf(results, FileStatus::Succeeded)) + " succeeded, " +
             std::to_string(CountOf(results, FileStatus::Failed)) + " failed";
    if (const size_t aborted = CountOf(results, FileStatus::Aborted))
        table += ", " + std::to_string(aborted) + " aborted";
    if (const size_t skipped = CountOf(results, FileStatus::Skipped))
        table += ", " + std::to_string(skipped) + " skipped";
    if (const size_t notRun = CountOf(results, FileStatus::NotRun))
        table += ", " + std::to_string(notRun) + " not run";
    if (interrupted)
        table += " (interrupted by Ctrl+C)";
    return table + "\n";
}

std::string ResultsJson(const std::vector<FileResult>& results, bool interrupted) {
    picojson::array files;
    for (const FileResult& result : results) {
        picojson::object file;
        file["input"] = picojson::value(result.input);
        file["status"] = picojson::value(StatusName(result.status));
        file["message"] = picojson::value(result.message);
        file["kind"] = result.kind.empty() ? picojson::value() : picojson::value(result.kind);
        file["layout"] = result.layout.empty() ? picojson::value() : picojson::value(result.layout);
        file["bits"] = result.bits ? picojson::value(static_cast<double>(result.bits)) : picojson::value();
        file["drc"] = picojson::value(result.drc);
        file["drc_applied"] = result.drcApplied ? picojson::value(*result.drcApplied) : picojson::value();
        file["rf64"] = picojson::value(result.rf64);
        picojson::array outputs;
        for (const std::string& output : result.outputs)
            outputs.emplace_back(output);
        file["outputs"] = picojson::value(outputs);
        picojson::array notWritten;
        for (const std::string& other : result.notWritten)
            notWritten.emplace_back(other);
        file["not_written_by_this_job"] = picojson::value(notWritten);
        file["report"] = result.reportPath.empty() ? picojson::value() : picojson::value(result.reportPath);
        file["report_error"] = result.reportError.empty() ? picojson::value() : picojson::value(result.reportError);
        file["verification"] = result.verification.empty() ? picojson::value() : picojson::value(result.verification);
        file["elapsed_seconds"] = picojson::value(result.elapsedSeconds);
        files.emplace_back(file);
    }
    picojson::object root;
    root["files"] = picojson::value(files);
    root["succeeded"] = picojson::value(static_cast<double>(CountOf(results, FileStatus::Succeeded)));
    root["failed"] = picojson::value(static_cast<double>(CountOf(results, FileStatus::Failed)));
    root["aborted"] = picojson::value(static_cast<double>(CountOf(results, FileStatus::Aborted)));
    root["not_run"] = picojson::value(static_cast<double>(CountOf(results, FileStatus::NotRun)));
    root["skipped"] = picojson::value(static_cast<double>(CountOf(results, FileStatus::Skipped)));
    root["interrupted"] = picojson::value(interrupted);
    root["exit_code"] = picojson::value(static_cast<double>(BatchExitCode(results, interrupted)));
    return picojson::value(root).serialize(true);
}
