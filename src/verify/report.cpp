#include "verify/report.h"

#include <cmath>

#include <picojson.h>

std::string VerificationJson(const JobDescription& job, const VerificationReport* figures) {
    using picojson::value;
    const auto level = [](double dbfs) { return std::isfinite(dbfs) ? value(dbfs) : value(); };
    picojson::object root;
    root["input"] = value(job.input);
    root["kind"] = value(job.kind);
    root["layout"] = value(job.layout);
    root["bits"] = value(static_cast<double>(job.bits));
    root["drc"] = value(job.drc);
    root["drc_applied"] = value(job.drcApplied);
    root["rf64"] = value(job.rf64);
    root["command"] = value(job.command);
    root["elapsed_seconds"] = value(job.elapsedSeconds);
    root["input_bytes"] = job.inputBytes ? value(static_cast<double>(*job.inputBytes)) : value();
    root["input_modified"] = job.inputModified.empty() ? value() : value(job.inputModified);
    picojson::array outputs;
    for (const JobDescription::Output& output : job.outputs) {
        picojson::object entry;
        entry["file"] = value(output.file);
        entry["bytes"] = value(static_cast<double>(output.bytes));
        outputs.emplace_back(entry);
    }
    root["outputs"] = value(outputs);
    picojson::array notWritten;
    for (const std::string& file : job.notWritten)
        notWritten.emplace_back(file);
    root["not_written_by_this_job"] = value(notWritten);
    root["rf64_patch_error"] = job.headerPatchError.empty() ? value() : value(job.headerPatchError);
    root["measured"] = value(figures != nullptr);
    if (!figures)
        return value(root).serialize(true);
    const VerificationReport& report = *figures;
    root["input_duration_seconds"] = value(report.inputDurationSeconds);
    root["levels_compared_with_input"] = value(report.levelsCompared);

    picojson::array channels;
    for (const auto& channel : report.channels) {
        picojson::object entry;
        entry["name"] = value(channel.name);
        entry["index"] = value(static_cast<double>(channel.index));
        entry["file"] = value(channel.file);
        entry["read"] = value(channel.read);
        entry["peak_dbfs"] = level(channel.peakDbfs);
        entry["rms_dbfs"] = level(channel.rmsDbfs);
        entry["clipped_samples"] = value(static_cast<double>(channel.clipped));
        entry["duration_seconds"] = value(channel.durationSeconds);
        entry["silent"] = value(channel.silent);
        entry["short"] = value(channel.shortened);
        entry["input_rms_dbfs"] = channel.inputRmsDbfs ? level(*channel.inputRmsDbfs) : value();
        entry["swapped_with"] = channel.swappedWith.empty() ? value() : value(channel.swappedWith);
        entry["misrouted"] = value(channel.misrouted);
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
    root["summary"] = value(VerificationSummary(report));
    return value(root).serialize(true);
}
