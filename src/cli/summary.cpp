/*
 * Builds the batch's closing report: a table with one row per FileResult and a count line, a JSON
 * document of the same results, and the exit code both share. SummaryTable measures columns in
 * console cells under the given CellRule. When the table is wider than the fit's width, it first
 * moves the inputs' shared folder to a heading line. If the table still does not fit, it narrows
 * the file column by shortening paths in the middle and wraps the details beneath their column. A
 * zero width leaves every row unbounded.
 */
#include "cli/summary.h"

#include <picojson.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <numeric>

#include "cli/text_cells.h"

namespace {

// Columns are aligned by the cells their texts take, not by UTF-8 bytes.
std::string Padded(const std::string& text, size_t width, CellRule rule) {
    const size_t length = Cells(text, rule);
    // Text as wide as the column or wider is returned as is, so an over-long cell pushes the rest
    // of its row right.
    return length >= width ? text : text + std::string(width - length, ' ');
}

// One decimal: 12.345 gives "12.3 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// What the last column says: the verification's summary for a success, the reason for anything else.
std::string Details(const FileResult& result) {
    // A success with no verification text falls through to its message, as any other status does.
    if (result.status == FileStatus::Succeeded && !result.verification.empty())
        return result.verification;
    // A launcher's error is several lines; the table keeps one row per file.
    std::string text = result.message;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// File, Result, Layout, Bits, Time and Details, in this order wherever a row is built.
constexpr size_t kColumns = 6;
// Neither the file nor the details column gets narrower than this, however narrow the console.
constexpr size_t kNarrowest = 8;

// Each column's width is its widest cell across the header and every row, so the header alone
// makes File at least 4 cells wide.
std::array<size_t, kColumns> ColumnWidths(const std::vector<std::array<std::string, kColumns>>& rows, CellRule rule) {
    std::array<size_t, kColumns> widths{};
    for (const auto& row : rows) {
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], Cells(row[column], rule));
    }
    return widths;
}

size_t TableWidth(const std::array<size_t, kColumns>& widths) {
    // Two spaces fill each of the five gaps between six columns: widths 10, 9, 6, 4, 6 and 20 make
    // 55 + 10 = 65.
    return std::accumulate(widths.begin(), widths.end(), size_t{0}) + 2 * (kColumns - 1);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Bytes of the folder all `paths` start in, its last separator included; 0 when they share none.
size_t CommonFolderLength(const std::vector<std::string>& paths) {
    if (paths.empty())
        return 0;
    const std::string& first = paths.front();
    // Starts from the whole first path and shrinks to the prefix each path shares with it.
    size_t common = first.size();
    for (const std::string& path : paths) {
        size_t same = 0;
        // Letters in any case, as a typed path and a wildcard's match may spell the same folder.
        while (same < common && same < path.size() &&
               std::tolower(static_cast<unsigned char>(path[same])) ==
                   std::tolower(static_cast<unsigned char>(first[same])))
            ++same;
        common = same;
    }
    // Backs up to the last separator so a shared partial name is not taken for a folder: for
    // C:\a\x1.mkv and C:\a\x2.mkv the prefix C:\a\x becomes C:\a\, 5 bytes.
    while (common > 0 && !IsSeparator(first[common - 1]))
        --common;
    return common;
}

size_t CountOf(const std::vector<FileResult>& results, FileStatus status) {
    return static_cast<size_t>(
        std::count_if(results.begin(), results.end(), [status](const FileResult& r) { return r.status == status; }));
}

} // namespace

// NotRun, and any value the switch does not list, both read "not run".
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
    // An interruption gives 130 whatever the files' results. Otherwise the code is 0 only when
    // every file succeeded or was skipped, and an empty batch gives 1.
    if (interrupted)
        return 130;
    const size_t done = CountOf(results, FileStatus::Succeeded) + CountOf(results, FileStatus::Skipped);
    if (results.empty() || done != results.size())
        return 1;
    return 0;
}

std::string SummaryTable(const std::vector<FileResult>& results, bool interrupted, const TableFit& fit) {
    using Row = std::array<std::string, kColumns>;
    std::vector<Row> rows{{"File", "Result", "Layout", "Bits", "Time", "Details"}};
    for (const FileResult& result : results) {
        // Time shows for a success or an abort, or for any file with elapsed time; a failed or
        // skipped file that took none shows "-".
        const bool ran =
            result.status == FileStatus::Succeeded || result.status == FileStatus::Aborted || result.elapsedSeconds > 0;
        rows.push_back({result.input, StatusName(result.status), result.layout.empty() ? "-" : result.layout,
                        result.bits ? std::to_string(result.bits) : "-", ran ? Seconds(result.elapsedSeconds) : "-",
                        Details(result)});
    }
    std::string table;
    // The folder heading is tried only when a width is known and the full table overflows it;
    // without a shared folder the paths stay whole.
    if (fit.width && TableWidth(ColumnWidths(rows, fit.rule)) > fit.width) {
        std::vector<std::string> inputs;
        for (const FileResult& result : results)
            inputs.push_back(result.input);
        const size_t folder = CommonFolderLength(inputs);
        if (folder) {
            // The heading is itself shortened to the width, and each file cell keeps only what
            // follows the folder; rows[i + 1] skips the header row.
            table +=
                ShortenMiddle("Files in " + inputs.front().substr(0, folder), fit.width, fit.ellipsis, fit.rule) + "\n";
            for (size_t i = 0; i < results.size(); ++i)
                rows[i + 1][0] = inputs[i].substr(folder);
        }
    }
    std::array<size_t, kColumns> widths = ColumnWidths(rows, fit.rule);
    if (fit.width && TableWidth(widths) > fit.width) {
        // The file column keeps two fifths of what the middle columns leave, or more when the details need less.
        const size_t before = std::accumulate(widths.begin() + 1, widths.end() - 1, size_t{0}) + 2 * (kColumns - 1);
        const size_t room = fit.width > before ? fit.width - before : 0;
        const size_t details = widths.back();
        // With width 80, middle widths 9, 6, 4 and 6 give before 35 and room 45. With details 30
        // and file 60, file becomes max(15, 18, 8) = 18 and details 27. With details 10, file
        // becomes max(35, 18, 8) = 35.
        widths.front() =
            std::min(widths.front(), std::max({room > details ? room - details : 0, room * 2 / 5, kNarrowest}));
        // With room under 16, the kNarrowest floors take precedence over the width.
        widths.back() = std::max(room > widths.front() ? room - widths.front() : 0, kNarrowest);
        // Every row, the header included, is shortened in the middle to the file column's width.
        for (Row& row : rows)
            row.front() = ShortenMiddle(row.front(), widths.front(), fit.ellipsis, fit.rule);
    }
    for (const Row& row : rows) {
        std::string line;
        // All columns but the last are padded and followed by two spaces; the details column is
        // left unpadded.
        for (size_t column = 0; column + 1 < row.size(); ++column)
            line += Padded(row[column], widths[column], fit.rule) + "  ";
        // With no width the details stay on one line, however long.
        if (!fit.width) {
            table += line + row.back() + "\n";
            continue;
        }
        // Details that do not fit go on under their column, so that every line stays within the width.
        const std::string indent(Cells(line, fit.rule), ' ');
        // The continuation indent is measured in cells, as the padded columns are, so wrapped
        // lines begin exactly under the first line's details.
        const std::vector<std::string> details = WrapWords(row.back(), widths.back(), fit.rule);
        for (size_t i = 0; i < details.size(); ++i)
            table += (i ? indent : line) + details[i] + "\n";
    }
    // Succeeded and failed always appear, even at zero; the other statuses only when some file has
    // them, as in "3 succeeded, 0 failed, 1 skipped".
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

// Empty texts and a zero bit depth become null rather than "" or 0. Message, drc, rf64 and both
// output lists are always present, and drc_applied is null when the optional holds no value.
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
        file["report_page"] = result.pagePath.empty() ? picojson::value() : picojson::value(result.pagePath);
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
    // exit_code comes from the same BatchExitCode that the program returns, so the JSON and the
    // process agree.
    root["exit_code"] = picojson::value(static_cast<double>(BatchExitCode(results, interrupted)));
    return picojson::value(root).serialize(true);
}
