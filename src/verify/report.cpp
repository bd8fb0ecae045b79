/*
 * Turns a job's description, and when it was measured its verification figures, into the text of a
 * JSON report, and reads the job's description back from such a text. The job's and each output's
 * keys are listed once, in EachJobField and EachOutputField, and both are walked twice: with a
 * FieldWriter to build the object, and with a FieldReader to fill a JobDescription. A key added to
 * those lists is therefore written and read alike. The figures are written only. Reading gives
 * nothing when the text does not parse, when the schema is absent or later, or when any listed
 * field is missing or of another type.
 */
#include "verify/report.h"

#include <climits>
#include <cmath>

#include <picojson.h>

namespace {

using picojson::value;

// A text the report holds as null when it is empty.
template <typename Text> struct NullWhenEmpty { Text& text; };
// The guide takes Text from the argument, so the writer, walking a const job, gets
// NullWhenEmpty<const std::string>, and the reader gets NullWhenEmpty<std::string>; each matches
// its own overload.
template <typename Text> NullWhenEmpty(Text&) -> NullWhenEmpty<Text>;

// Each field of an output once, with its key, for the writer and the reader alike.
template <typename Output, typename Field> void EachOutputField(Output& output, Field&& field) {
    field("file", output.file);
    field("bytes", output.bytes);
    field("modified", NullWhenEmpty{output.modified});
}

// Each field of the job once, with its key, for the writer and the reader alike; the figures are written only.
template <typename Job, typename Flag, typename Field> void EachJobField(Job& job, Flag& measured, Field&& field) {
    field("input", job.input);
    field("kind", job.kind);
    field("layout", job.layout);
    field("bits", job.bits);
    field("drc", job.drc);
    field("drc_applied", job.drcApplied);
    field("rf64", job.rf64);
    field("command", job.command);
    field("elapsed_seconds", job.elapsedSeconds);
    field("input_bytes", job.inputBytes);
    field("input_modified", NullWhenEmpty{job.inputModified});
    field("outputs", job.outputs);
    field("not_written_by_this_job", job.notWritten);
    field("rf64_patch_error", NullWhenEmpty{job.headerPatchError});
    // `measured` travels beside the job: the writer gets whether figures were given, and the
    // reader fills ReportedJob::measured from it.
    field("measured", measured);
}

// One overload per field type, each setting object[key]. Every number goes in as a double, because
// picojson holds JSON numbers that way.
class FieldWriter {
public:
    explicit FieldWriter(picojson::object& target) : object(target) {}

    void operator()(const char* key, const std::string& text) { object[key] = value(text); }
    void operator()(const char* key, bool flag) { object[key] = value(flag); }
    void operator()(const char* key, int number) { object[key] = value(static_cast<double>(number)); }
    void operator()(const char* key, uint64_t number) { object[key] = value(static_cast<double>(number)); }
    void operator()(const char* key, double number) { object[key] = value(number); }
    void operator()(const char* key, const std::optional<uint64_t>& number) {
        // An absent count is written as null, which the reader turns back into an empty optional.
        object[key] = number ? value(static_cast<double>(*number)) : value();
    }
    void operator()(const char* key, NullWhenEmpty<const std::string> text) {
        object[key] = text.text.empty() ? value() : value(text.text);
    }
    void operator()(const char* key, const std::vector<std::string>& texts) {
        picojson::array array;
        for (const std::string& text : texts)
            array.emplace_back(text);
        object[key] = value(array);
    }
    // Each output becomes an object of its own, written by a nested FieldWriter through the same
    // EachOutputField list.
    void operator()(const char* key, const std::vector<JobDescription::Output>& outputs) {
        picojson::array array;
        for (const JobDescription::Output& output : outputs) {
            picojson::object entry;
            EachOutputField(output, FieldWriter(entry));
            array.emplace_back(entry);
        }
        object[key] = value(array);
    }

private:
    picojson::object& object;
};

// A double holds every whole number up to 2^53 exactly, and no byte count the report writes is larger.
constexpr double kLargestCount = 9007199254740992.0;

// A JSON number that is a whole number from `low` to `high`.
bool TakeWhole(const value& number, double low, double high, double& whole) {
    if (!number.is<double>())
        return false;
    whole = number.get<double>();
    return whole >= low && whole <= high && std::floor(whole) == whole;
}

// Reads each field into its place; any field missing or of another type leaves it failed.
class FieldReader {
public:
    explicit FieldReader(const picojson::object& source) : object(source) {}

    bool Read() const { return read; }

    void operator()(const char* key, std::string& text) { Take(key, text); }
    void operator()(const char* key, bool& flag) { Take(key, flag); }
    void operator()(const char* key, double& number) { Take(key, number); }
    void operator()(const char* key, int& number) {
        double whole = 0;
        const value* found = Find(key);
        // The int bounds are compared as doubles; when the key is missing, `whole` stays 0 and
        // `number` is set to 0.
        read = read && found && TakeWhole(*found, INT_MIN, INT_MAX, whole);
        number = static_cast<int>(whole);
    }
    void operator()(const char* key, uint64_t& number) {
        const value* found = Find(key);
        read = read && found && TakeCount(*found, number);
    }
    // A missing key still fails through Find, while a null value is accepted as an empty optional.
    // Any other value must be a whole count.
    void operator()(const char* key, std::optional<uint64_t>& number) {
        const value* found = Find(key);
        number.reset();
        if (!found || found->is<picojson::null>())
            return;
        uint64_t count = 0;
        read = read && TakeCount(*found, count);
        number = count;
    }
    // A missing key fails through Find, a null gives an empty text, and a string is taken through
    // Take, which looks the key up again.
    void operator()(const char* key, NullWhenEmpty<std::string> text) {
        const value* found = Find(key);
        text.text.clear();
        if (found && !found->is<picojson::null>())
            Take(key, text.text);
    }
    // A missing or non-array value fails. After the first element that is no string, nothing more
    // is pushed, although the loop runs to the end.
    void operator()(const char* key, std::vector<std::string>& texts) {
        const picojson::array* array = FindArray(key);
        texts.clear();
        for (size_t i = 0; array && i < array->size(); ++i) {
            read = read && (*array)[i].is<std::string>();
            if (read)
                texts.push_back((*array)[i].get<std::string>());
        }
    }
    // Each element is read by a nested FieldReader through the output field list. The loop returns
    // at the first non-object, leaving the elements read so far in `outputs`.
    void operator()(const char* key, std::vector<JobDescription::Output>& outputs) {
        const picojson::array* array = FindArray(key);
        outputs.clear();
        for (size_t i = 0; array && i < array->size(); ++i) {
            read = read && (*array)[i].is<picojson::object>();
            if (!read)
                return;
            FieldReader entry((*array)[i].get<picojson::object>());
            outputs.emplace_back();
            EachOutputField(outputs.back(), entry);
            // Plain assignment is enough here because `read` was true to get this far; a failed
            // entry fails the whole reader.
            read = entry.Read();
        }
    }

private:
    // A missing key marks the whole read as failed, so a caller need not check for it again.
    const value* Find(const char* key) {
        const auto found = object.find(key);
        if (found != object.end())
            return &found->second;
        read = false;
        return nullptr;
    }

    const picojson::array* FindArray(const char* key) {
        const value* found = Find(key);
        read = read && found && found->is<picojson::array>();
        return read ? &found->get<picojson::array>() : nullptr;
    }

    // Covers std::string, bool and double, the types picojson's is<T> and get<T> hold directly.
    template <typename T> void Take(const char* key, T& field) {
        const value* found = Find(key);
        read = read && found && found->is<T>();
        if (read)
            field = found->get<T>();
    }

    // Counts must be whole numbers from 0 to 2^53, the span a double holds exactly.
    static bool TakeCount(const value& number, uint64_t& count) {
        double whole = 0;
        if (!TakeWhole(number, 0, kLargestCount, whole))
            return false;
        count = static_cast<uint64_t>(whole);
        return true;
    }

    const picojson::object& object;
    bool read = true;
};

// picojson's objects sort their keys: the schema is put first, where a reader of the file looks before anything else.
std::string ReportText(const picojson::object& root) {
    // Pretty-printed text starts with "{\n  ", so inserting at 1 puts the schema line first and
    // its comma before the first sorted key. For example, "{\n  \"bits\": ..." becomes "{\n
    // \"schema\": N,\n  \"bits\": ...". This relies on root never being empty, which EachJobField
    // ensures.
    std::string text = value(root).serialize(true);
    text.insert(1, "\n  \"schema\": " + std::to_string(kReportSchema) + ",");
    return text;
}

// A loudness figure that was not measured is written as null; the weights become an array of name
// and weight pairs in the map's order.
value LoudnessJson(const LoudnessFigures& loudness) {
    const auto figure = [](const std::optional<double>& lu) { return lu ? value(*lu) : value(); };
    picojson::object object;
    object["integrated_lufs"] = figure(loudness.integratedLufs);
    object["range_lu"] = figure(loudness.rangeLu);
    object["max_momentary_lufs"] = figure(loudness.maxMomentaryLufs);
    object["max_short_term_lufs"] = figure(loudness.maxShortTermLufs);
    picojson::array counted;
    for (const auto& [name, weight] : loudness.weights) {
        picojson::object channel;
        channel["name"] = value(name);
        channel["weight"] = value(weight);
        counted.push_back(value(channel));
    }
    object["channels_counted"] = value(counted);
    return value(object);
}

} // namespace

bool JobDescription::operator==(const JobDescription& other) const {
    // Outputs and notWritten are compared as vectors, so their order matters as well as their
    // contents.
    return input == other.input && kind == other.kind && layout == other.layout && bits == other.bits &&
           drc == other.drc && drcApplied == other.drcApplied && rf64 == other.rf64 && command == other.command &&
           elapsedSeconds == other.elapsedSeconds && inputBytes == other.inputBytes &&
           inputModified == other.inputModified && outputs == other.outputs &&
           headerPatchError == other.headerPatchError && notWritten == other.notWritten;
}

std::string VerificationJson(const JobDescription& job, const VerificationReport* figures) {
    // A non-finite level, such as minus infinity for a channel of zeros, is written as null, since
    // JSON has no infinities.
    const auto level = [](double dbfs) { return std::isfinite(dbfs) ? value(dbfs) : value(); };
    picojson::object root;
    const bool measured = figures != nullptr;
    EachJobField(job, measured, FieldWriter(root));
    // Without figures the report holds only the job fields, with measured false, so the job's
    // figures are left to be taken again.
    if (!figures)
        return ReportText(root);
    const VerificationReport& report = *figures;
    root["input_duration_seconds"] = value(report.inputDurationSeconds);
    root["levels_compared_with_input"] = value(report.levelsCompared);
    // The seconds compared are the sum of the span lengths; spans from 0 to 10 and from 20 to 25
    // give 15.
    double comparedSeconds = 0;
    for (const ComparedSpan& span : report.spans)
        comparedSeconds += span.endSeconds - span.startSeconds;
    // A reason is written only when the levels were not compared; otherwise it is null.
    root["not_compared_reason"] = report.levelsCompared ? value() : value(report.notComparedReason);
    // Render is reported only together with a level comparison, so it reads false whenever the
    // levels were not compared.
    root["render_compared_with_core"] = value(report.levelsCompared && report.render);
    root["common_offset_samples"] =
        report.commonOffsetSamples ? value(static_cast<double>(*report.commonOffsetSamples)) : value();
    root["compared_spans"] = report.levelsCompared ? value(static_cast<double>(report.spans.size())) : value();
    root["compared_seconds"] = report.levelsCompared ? value(comparedSeconds) : value();
    if (report.dialnorm) {
        picojson::object dialnorm;
        dialnorm["first_db"] = value(static_cast<double>(report.dialnorm->first));
        dialnorm["lowest_db"] = value(static_cast<double>(report.dialnorm->lowest));
        dialnorm["highest_db"] = value(static_cast<double>(report.dialnorm->highest));
        dialnorm["changes"] = value(report.dialnorm->Changes());
        // The difference needs an integrated loudness; for example, -24 LUFS against a first
        // dialnorm of -27 dB gives 3.
        const bool loud = report.loudness && report.loudness->integratedLufs;
        dialnorm["integrated_minus_first_lu"] =
            loud ? value(*report.loudness->integratedLufs - report.dialnorm->first) : value();
        root["dialnorm"] = value(dialnorm);
    } else {
        root["dialnorm"] = value();
    }

    root["loudness"] = report.loudness ? LoudnessJson(*report.loudness) : value();

    picojson::array channels;
    for (const auto& channel : report.channels) {
        picojson::object entry;
        entry["name"] = value(channel.name);
        entry["index"] = value(static_cast<double>(channel.index));
        entry["file"] = value(channel.file);
        entry["read"] = value(channel.read);
        entry["peak_dbfs"] = level(channel.peakDbfs);
        entry["rms_dbfs"] = level(channel.rmsDbfs);
        entry["true_peak_dbtp"] = channel.truePeakDbtp ? level(*channel.truePeakDbtp) : value();
        entry["clipped_samples"] = value(static_cast<double>(channel.clipped));
        entry["duration_seconds"] = value(channel.durationSeconds);
        entry["silent"] = value(channel.silent);
        entry["silence_allowed"] = value(channel.silenceAllowed);
        entry["format_fault"] = channel.formatFault.empty() ? value() : value(channel.formatFault);
        entry["compared_within"] = channel.comparedWithin.empty() ? value() : value(channel.comparedWithin);
        const auto names = [](const std::vector<std::string>& list) {
            picojson::array array;
            for (const auto& name : list)
                array.emplace_back(name);
            return value(array);
        };
        entry["folded_written"] = names(channel.foldedWritten);
        entry["folded_input"] = names(channel.foldedInput);
        entry["folded"] = value(channel.folded);
        entry["short"] = value(channel.shortened);
        entry["input_rms_dbfs"] = channel.inputRmsDbfs ? level(*channel.inputRmsDbfs) : value();
        entry["compared_rms_dbfs"] = channel.comparedRmsDbfs ? level(*channel.comparedRmsDbfs) : value();
        entry["offset_samples"] = channel.offsetSamples ? value(static_cast<double>(*channel.offsetSamples)) : value();
        // Steadiness is written only beside an offset; without one, both keys are null.
        entry["offset_steady"] = channel.offsetSamples ? value(channel.offsetSteady) : value();
        picojson::array faults;
        for (const SpanFault& fault : channel.spanFaults) {
            picojson::object stretch;
            stretch["from_seconds"] = value(fault.startSeconds);
            stretch["to_seconds"] = value(fault.endSeconds);
            stretch["silent"] = value(fault.silent);
            stretch["difference_db"] = value(fault.differenceDb);
            faults.emplace_back(stretch);
        }
        entry["faults_in_spans"] = value(faults);
        entry["swapped_with"] = channel.swappedWith.empty() ? value() : value(channel.swappedWith);
        entry["misrouted"] = value(channel.misrouted);
        // Kept is written as null, Deleted as "deleted", and any other value as "truncated".
        entry["while_written"] = channel.whileWritten == WhileWritten::Kept      ? value()
                                 : channel.whileWritten == WhileWritten::Deleted ? value("deleted")
                                                                                 : value("truncated");
        channels.emplace_back(entry);
    }
    root["channels"] = value(channels);

    if (report.header) {
        picojson::object header;
        header["readable"] = value(report.header->readable);
        header["channels"] = value(static_cast<double>(report.header->channels));
        // The mask is written as a plain number, its bits unnamed.
        header["mask"] = value(static_cast<double>(report.header->mask));
        header["expected_channels"] = value(static_cast<double>(report.header->expectedChannels));
        header["expected_mask"] =
            report.header->expectedMask ? value(static_cast<double>(*report.header->expectedMask)) : value();
        header["matches"] = value(report.header->Matches());
        root["rf64_header"] = value(header);
    } else {
        root["rf64_header"] = value();
    }

    picojson::array warnings;
    for (const auto& warning : report.warnings)
        warnings.emplace_back(warning);
    root["warnings"] = value(warnings);
    // The summary comes from VerificationSummary and is written beside the figures it sums up.
    root["summary"] = value(VerificationSummary(report));
    return ReportText(root);
}

std::optional<ReportedJob> ReadReport(const std::string& text) {
    value root;
    // picojson::parse returns an empty text on success, so any error text, or a root that is no
    // object, gives nothing.
    if (!picojson::parse(root, text).empty() || !root.is<picojson::object>())
        return std::nullopt;
    const picojson::object& object = root.get<picojson::object>();
    // A report without a schema, or of a later one, may mean its keys otherwise: unread, so its job is run again.
    const auto schema = object.find("schema");
    double version = 0;
    // The schema must be a whole number from 1 to kReportSchema; 0, 2.5 or a later schema leaves
    // the report unread.
    if (schema == object.end() || !TakeWhole(schema->second, 1, kReportSchema, version))
        return std::nullopt;
    ReportedJob reported;
    FieldReader reader(object);
    // Only the job's fields and the measured flag are read back. Any figures in the text are
    // ignored.
    EachJobField(reported.job, reported.measured, reader);
    if (!reader.Read())
        return std::nullopt;
    return reported;
}
