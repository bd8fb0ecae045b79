#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/text_cells.h"

// How one file of a batch ended.
enum class FileStatus { Succeeded, Failed, Aborted, NotRun, Skipped };

// One file's result; texts in UTF-8.
struct FileResult {
    std::string input;
    FileStatus status = FileStatus::NotRun;
    std::string message; // the launcher's completion text, or why the file failed
    std::string kind;    // the input kind's name, once inspection accepted the input
    std::string layout;  // label of the layout written
    int bits = 0;
    bool drc = false;               // --drc as given
    std::optional<bool> drcApplied; // what the decoder was told, once the input's kind is known
    bool rf64 = false;
    std::vector<std::string> outputs;
    std::vector<std::string> notWritten; // files named like the outputs that an earlier job left
    std::string reportPath;              // the verification report, when written
    std::string pagePath;                // the same report as a page, when written
    std::string reportError;             // why it was not written, with the system's reason
    std::string verification;            // its one-line summary
    double elapsedSeconds = 0;
};

// "succeeded", "failed", "aborted", "not run", "skipped".
const char* StatusName(FileStatus status);

// 0 when every file succeeded or was skipped as done, 130 when Ctrl+C ended the batch, otherwise 1.
int BatchExitCode(const std::vector<FileResult>& results, bool interrupted);

// The room the summary table has.
struct TableFit {
    size_t width = 0;           // cells a line may take; 0: no limit
    std::string ellipsis = "…"; // stands for the middle of a shortened name
    CellRule rule = CellRule::Western;
};

// A table with one row per file, then a count line. Wider than `fit` allows, it names the files from their common
// folder (given on a line above), shortens names in the middle and wraps the details within their column.
std::string SummaryTable(const std::vector<FileResult>& results, bool interrupted, const TableFit& fit = {});

// The machine-readable form: every file with its figures, the counts and the exit code.
std::string ResultsJson(const std::vector<FileResult>& results, bool interrupted);
