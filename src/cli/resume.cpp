#include "cli/resume.h"

#include <picojson.h>

#include <algorithm>
#include <cctype>

namespace {

// Windows compares names without regard to case; a path typed in other capitals names the same file.
bool SamePath(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

template <typename T> bool Holds(const picojson::object& object, const char* key, const T& expected) {
    const auto found = object.find(key);
    return found != object.end() && found->second.is<T>() && found->second.get<T>() == expected;
}

// Sizes and bit depths are whole numbers that a double holds exactly.
bool HoldsNumber(const picojson::object& object, const char* key, uint64_t expected) {
    return Holds(object, key, static_cast<double>(expected));
}

bool OutputsAreIntact(const picojson::object& report, const PlannedJob& job, const SizeOfFile& sizeOf) {
    const auto found = report.find("outputs");
    if (found == report.end() || !found->second.is<picojson::array>())
        return false;
    const picojson::array& outputs = found->second.get<picojson::array>();
    if (outputs.size() != job.outputs.size())
        return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!outputs[i].is<picojson::object>())
            return false;
        const picojson::object& output = outputs[i].get<picojson::object>();
        const auto file = output.find("file");
        if (file == output.end() || !file->second.is<std::string>() ||
            !SamePath(file->second.get<std::string>(), job.outputs[i]))
            return false;
        const std::optional<uint64_t> size = sizeOf(job.outputs[i]);
        if (!size || !HoldsNumber(output, "bytes", *size))
            return false;
    }
    return true;
}

} // namespace

bool ReportShowsDone(const std::string& reportText, const PlannedJob& job, const SizeOfFile& sizeOf) {
    picojson::value root;
    if (!picojson::parse(root, reportText).empty() || !root.is<picojson::object>())
        return false;
    const picojson::object& report = root.get<picojson::object>();
    // Only a complete job leaves a report; one whose measuring was cut short says "measured": false.
    return Holds(report, "measured", true) && Holds(report, "layout", job.layout) &&
           HoldsNumber(report, "bits", static_cast<uint64_t>(job.bits)) && Holds(report, "drc", job.drc) &&
           Holds(report, "rf64", job.rf64) && HoldsNumber(report, "input_bytes", job.inputBytes) &&
           !job.inputModified.empty() && Holds(report, "input_modified", job.inputModified) &&
           OutputsAreIntact(report, job, sizeOf);
}
