/*
 * Builds one self-contained HTML page from a job description and its verification figures.
 * ReportPageHtml writes the head with the embedded stylesheet, then appends the verdict, job
 * facts, loudness cards, channel table and pictures in that order; each helper takes the same
 * growing string by reference. Text from the job or the figures passes through Escaped before it
 * joins the markup, and the number helpers keep figures in one format. The pictures are inline SVG
 * on a fixed 1044-unit width: a Timeline maps seconds to x, Thin reduces a series to at most one
 * bucket per unit, and Marks merges stretches that lie within a unit of each other. Where figures
 * are absent, each section writes a sentence in their place.
 */
#include "verify/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The pictures are drawn at the page's content width, so at 100 % one unit is one pixel and a series thinned to one
// point per unit loses nothing the screen could show.
constexpr double kPictureWidth = 1044;
// The left margin leaves room for lane names and LUFS labels, which are right-aligned at kPlotLeft
// - 8. The plot runs from 60 to 1018, so kPlotWidth is 958 units.
constexpr double kPlotLeft = 60;
constexpr double kPlotRight = kPictureWidth - 26;
constexpr double kPlotWidth = kPlotRight - kPlotLeft;
// Room under each picture for the axis line, its 5-unit ticks and the time labels drawn 17 units
// below it.
constexpr double kAxisHeight = 26;

// A level strip's scale; a level between this and silence still shows as a sliver, so that quiet is not mistaken
// for a dropout.
constexpr double kStripFloorDbfs = -60;
// Lanes are 24 units tall at a 30-unit step, which leaves 6 units between neighbours. kComparedRow
// is the height of the row of compared-span marks above the first lane.
constexpr double kLaneHeight = 24;
constexpr double kLaneStep = 30;
constexpr double kComparedRow = 14;

// The stylesheet is embedded so the page needs no other file. Its classes are the ones the helpers
// below emit: verdict good/bad, flag, warn rows, and the SVG lane, level, compared, span, fault,
// band, line and reference. The print block drops backgrounds and keeps rows, figures and cards
// from breaking across pages.
const char kStyle[] = R"(
:root{color-scheme:light}
*{box-sizing:border-box}
body{margin:0;background:#eef0f3;color:#1d2330;font:14px/1.45 "Segoe UI",Arial,sans-serif}
main{max-width:1100px;margin:0 auto;padding:20px 28px 32px;background:#fff}
h1{font-size:21px;line-height:1.3;margin:6px 0 0}
h2{font-size:17px;margin:26px 0 10px;padding-bottom:4px;border-bottom:1px solid #d5d9e0}
h3{font-size:14px;margin:16px 0 4px}
p{margin:6px 0}
.top{color:#5b6475;font-size:13px;margin:0 0 10px;overflow-wrap:anywhere}
.verdict{border-left:6px solid #8a93a3;background:#f1f3f6;padding:12px 18px;border-radius:4px}
.verdict.good{border-color:#2e7d32;background:#edf7ee}
.verdict.bad{border-color:#c62828;background:#fdeeee}
.badge{display:inline-block;font-size:12px;font-weight:600;letter-spacing:.04em;text-transform:uppercase;
padding:1px 9px;border-radius:9px;color:#fff;background:#6b7384}
.good .badge{background:#2e7d32}
.bad .badge{background:#c62828}
.warnings{margin:8px 0 2px;padding-left:20px}
.note,.muted{color:#5b6475}
table{border-collapse:collapse}
.facts th{text-align:left;font-weight:600;padding:3px 18px 3px 0;vertical-align:top;white-space:nowrap;color:#3c4454}
.facts td{padding:3px 0;vertical-align:top}
.facts ul{margin:0;padding:0;list-style:none}
.path,code{overflow-wrap:anywhere}
code{font:12px/1.5 Consolas,"DejaVu Sans Mono",monospace;background:#f3f4f6;padding:1px 4px}
.cards{display:flex;flex-wrap:wrap;gap:10px;margin:4px 0 10px}
.card{flex:1 1 140px;border:1px solid #d5d9e0;border-radius:6px;padding:7px 12px}
.card .label{font-size:12px;color:#5b6475}
.card .value{font-size:20px;font-weight:600;font-variant-numeric:tabular-nums}
.card .unit{font-size:13px;font-weight:400;color:#5b6475}
.card .sub{font-size:12px;color:#5b6475}
.channels{width:100%;font-variant-numeric:tabular-nums}
.channels th,.channels td{padding:4px 7px;border-bottom:1px solid #e2e5ea;text-align:right;vertical-align:top}
.channels thead th{background:#eef0f4;font-size:12px;font-weight:600;vertical-align:bottom}
.channels .text{text-align:left}
.channels tbody th{font-weight:600}
.channels tr.warn td,.channels tr.warn th{background:#fff5e2}
.flag{color:#b3261e;font-weight:600}
.verdict.bad h1{color:#8e1c14}
figure{margin:8px 0 0}
svg{display:block;width:100%;height:auto}
figcaption{font-size:12px;color:#5b6475;margin-top:4px}
svg text{font:11px "Segoe UI",Arial,sans-serif;fill:#5b6475}
svg .name{font-size:12px;font-weight:600;fill:#1d2330}
.lane{fill:#f0f2f5}
.level{fill:#4f7fc4}
.compared{fill:#5b6475}
.span{fill:#7d8aa3;fill-opacity:.13}
.fault{fill:#d32f2f;fill-opacity:.9}
.axis{stroke:#8a93a3;stroke-width:1;fill:none}
.grid{stroke:#e2e5ea;stroke-width:1}
.band{fill:#bcd0ee}
.line{fill:none;stroke:#2f5da8;stroke-width:1.5}
.reference{stroke:#c26a00;stroke-width:1.5;stroke-dasharray:6 4}
svg .reference-label{fill:#a65a00;font-weight:600}
footer{margin-top:28px;font-size:12px;color:#5b6475}
@page{margin:14mm}
@media print{
body{background:#fff;font-size:10pt}
main{max-width:none;padding:0}
.verdict,.verdict.good,.verdict.bad{background:#fff}
.channels tr.warn td,.channels tr.warn th{background:#fff}
.channels thead th{background:#fff;border-bottom:1.5px solid #1d2330}
.badge,.good .badge,.bad .badge{background:none;color:#1d2330;border:1px solid #1d2330}
tr,figure,.card,.verdict{break-inside:avoid}
thead{display:table-header-group}
h2,h3{break-after:avoid}
}
)";

// Replaces the five characters that matter in HTML text and quoted attribute values. Every other
// byte is copied as is, so multi-byte UTF-8 passes through unchanged. The same routine serves
// element text and title or data attributes.
std::string Escaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A figure with `decimals` places, never "-0.0".
std::string Fixed(double value, int decimals) {
    // The 64-byte buffer holds any double printed with the few decimals used here; snprintf
    // truncates rather than overflows.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string fixed = text;
    // Rounding can leave a bare sign: Fixed(-0.04, 1) prints "-0.0", which holds only '-', '0' and
    // '.', so the minus is dropped. Fixed(-0.06, 1) prints "-0.1", which keeps its sign.
    if (fixed[0] == '-' && fixed.find_first_not_of("-0.") == std::string::npos)
        fixed.erase(0, 1);
    return fixed;
}

// A level in dB: digital silence is -infinity and is named; no other non-number reaches the page.
std::string Level(double decibels) {
    // Finite levels get one decimal. -infinity becomes "silence". +infinity and NaN fall to "n/a",
    // because NaN < 0 is false.
    if (std::isfinite(decibels))
        return Fixed(decibels, 1);
    return decibels < 0 ? "silence" : "n/a";
}

// A coordinate, to a tenth of a unit, as short as it goes.
std::string Number(double value) {
    // Drops a trailing ".0", so 60.0 becomes "60" and 12.5 stays "12.5". Because Fixed has already
    // removed a negative zero, -0.01 becomes "0".
    std::string text = Fixed(value, 1);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text;
}

// Positive values gain a "+". Negative values keep the minus from to_string, and zero stays "0".
std::string Signed(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// h:mm:ss.ss
std::string Length(double seconds) {
    // !(seconds >= 0) rejects both negative values and NaN.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return "unknown";
    // Rounding to hundredths before splitting lets the carry reach the higher fields. For example,
    // 3599.996 s becomes 360000 hundredths and prints "1:00:00.00", not a 60 in the seconds field.
    // Hours are not limited to two digits.
    const long long hundredths = std::llround(seconds * 100);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

// Under a minute, shows seconds with one decimal. From 60 s up, rounds to whole seconds and hands
// them to ClockText.
std::string Elapsed(double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds))
        return "unknown";
    return seconds < 60 ? Fixed(seconds, 1) + " s" : ClockText(std::round(seconds), false);
}

// Inserts a comma before every third digit from the right. 999 stays "999", 1000 becomes "1,000"
// and 1234567 becomes "1,234,567".
std::string Grouped(uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string Bytes(uint64_t bytes) {
    // Only exactly one byte takes the singular.
    return Grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The last part of a Windows or POSIX path.
std::string FileName(const std::string& path) {
    // Takes whichever separator comes last, so mixed separators work. A path ending in a separator
    // yields an empty name.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChannelName(const ChannelFigures& channel) {
    // An unnamed channel is numbered from 1, so index 0 shows as "channel 1".
    return channel.name.empty() ? "channel " + std::to_string(channel.index + 1) : channel.name;
}

std::string FaultText(const SpanFault& fault) {
    // A silent fault says "silent"; any other fault states its level difference to one decimal.
    // Either way the stretch text follows.
    return (fault.silent ? "silent " : Fixed(fault.differenceDb, 1) + " dB off ") +
           StretchText(fault.startSeconds, fault.endSeconds);
}

// A table cell's HTML, and whether it shows a fault.
struct Cell {
    // Already markup: builders escape their text before it is stored here.
    std::string html;
    // Row adds the "flag" class for a bad cell, and ChannelTable uses the bad flags of the routing
    // and offset cells to mark the whole row.
    bool bad = false;
};

Cell Plain(const std::string& text) {
    return {Escaped(text), false};
}

Cell Muted(const std::string& text) {
    return {"<span class=\"muted\">" + Escaped(text) + "</span>", false};
}

// One figure in a card: a value with its unit, or what stands instead of it, and a line below.
void Card(std::string& page, const char* label, const std::optional<std::string>& value, const char* unit,
          const std::string& instead, const std::string& below = {}) {
    // label and unit are inserted unescaped, so callers pass only literals; value, instead and
    // below are escaped. Without a value, the instead text sits where the figure would be, in the
    // smaller unit style. An empty below line is left out.
    page += "<div class=\"card\"><div class=\"label\">";
    page += label;
    page += "</div><div class=\"value\">";
    if (value)
        page += Escaped(*value) + " <span class=\"unit\">" + unit + "</span>";
    else
        page += "<span class=\"unit\">" + Escaped(instead) + "</span>";
    page += "</div>";
    if (!below.empty())
        page += "<div class=\"sub\">" + Escaped(below) + "</div>";
    page += "</div>";
}

void Fact(std::string& page, const char* label, const std::string& html) {
    // html is markup the caller has already escaped; label is a literal.
    page += "<tr><th>";
    page += label;
    page += "</th><td>" + html + "</td></tr>\n";
}

void Verdict(std::string& page, const VerificationReport& report) {
    // "Measured" means at least one channel has figures. "Good" also requires that no warning was
    // raised.
    const bool measured = !report.channels.empty();
    const bool good = measured && report.warnings.empty();
    // Picks one of three classes: none, good or bad. The stylesheet has rules only for good and
    // bad, so "none" keeps the base grey look.
    page += std::string("<section class=\"verdict ") +
            (!measured ? "none"
             : good    ? "good"
                       : "bad") +
            "\" id=\"verdict\">";
    // An unmeasured report closes its section here, so no summary or notes claim anything about
    // the files.
    if (!measured) {
        page += "<span class=\"badge\">Not measured</span><h1>No channel was measured</h1>"
                "<p class=\"note\">The written files were not read, so nothing below says whether they are "
                "complete.</p></section>\n";
        return;
    }
    const size_t count = report.warnings.size();
    // The badge either says no problems or counts the warnings, with the singular for exactly one.
    page +=
        "<span class=\"badge\">" +
        (good ? std::string("No problems found") : std::to_string(count) + (count == 1 ? " warning" : " warnings")) +
        "</span><h1>" + Escaped(VerificationSummary(report)) + "</h1>";
    if (!report.warnings.empty()) {
        page += "<ul class=\"warnings\">";
        for (const std::string& warning : report.warnings)
            page += "<li>" + Escaped(warning) + "</li>";
        page += "</ul>";
    }
    // When levels were not compared, the note gives the recorded reason, or a fixed text when none
    // was recorded.
    if (!report.levelsCompared)
        page += "<p class=\"note\">Levels were not compared with the input (" +
                Escaped(report.notComparedReason.empty() ? "no reason recorded" : report.notComparedReason) +
                "), so routing, dropouts and offsets were not checked.</p>";
    // A shared offset is mentioned only when it was actually measured and is non-zero.
    if (report.levelsCompared && report.commonOffsetSamples && *report.commonOffsetSamples != 0)
        page += "<p class=\"note\">" + Escaped(CommonOffsetText(*report.commonOffsetSamples)) + "</p>";
    page += "</section>\n";
}

void JobSection(std::string& page, const JobDescription& job, const VerificationReport& report) {
    page += "<section id=\"job\"><h2>Job</h2><table class=\"facts\">\n";
    std::string input = "<span class=\"path\">" + Escaped(job.input) + "</span>";
    if (job.inputBytes)
        input += " <span class=\"muted\">(" + Bytes(*job.inputBytes) + ")</span>";
    Fact(page, "Input", input);
    Fact(page, "Kind", Escaped(job.kind));
    std::string layout = Escaped(job.layout);
    // The channel count comes from the figures, so it appears only when channels were measured.
    if (!report.channels.empty())
        layout += " <span class=\"muted\">(" + std::to_string(report.channels.size()) +
                  (report.channels.size() == 1 ? " channel)" : " channels)") + "</span>";
    Fact(page, "Layout", layout);
    // The length comes from the figures, not from the job; zero or a negative length shows
    // "unknown".
    Fact(page, "Length", report.inputDurationSeconds > 0 ? Length(report.inputDurationSeconds) : "unknown");
    Fact(page, "Bits", std::to_string(job.bits));
    // Three cases: DRC off; on and passed to the decoder; or chosen but not applied.
    Fact(page, "DRC",
         !job.drc         ? "off"
         : job.drcApplied ? "on"
                          : "on as chosen; the decoder was told to keep DRC off, as it does for this kind");
    Fact(page, "Output", job.rf64 ? "one RF64 file" : "one WAV file per channel");
    Fact(page, "Elapsed", Elapsed(job.elapsedSeconds));
    std::string outputs;
    for (const JobDescription::Output& output : job.outputs)
        outputs += "<li><span class=\"path\">" + Escaped(output.file) + "</span> <span class=\"muted\">(" +
                   Bytes(output.bytes) + ")</span></li>";
    Fact(page, "Outputs", outputs.empty() ? "none recorded" : "<ul>" + outputs + "</ul>");
    if (!job.notWritten.empty()) {
        std::string left;
        for (const std::string& file : job.notWritten)
            left += "<li><span class=\"path\">" + Escaped(file) + "</span></li>";
        Fact(page, "Left as they were", "<ul>" + left + "</ul>");
    }
    // The header row appears only when a header check exists. Masks are printed in upper-case hex.
    if (report.header) {
        const HeaderCheck& header = *report.header;
        char mask[32];
        std::snprintf(mask, sizeof mask, "0x%X", static_cast<unsigned>(header.mask));
        // expected stays an empty string when no mask is expected, and expected[0] then leaves the
        // ", mask" part out of the mismatch text.
        char expected[32] = "";
        if (header.expectedMask)
            std::snprintf(expected, sizeof expected, "0x%X", static_cast<unsigned>(*header.expectedMask));
        // An unreadable header, or a count and mask that differ from the layout, are flagged in
        // red; a match is plain text.
        Fact(page, "RF64 header",
             !header.readable   ? "<span class=\"flag\">could not be read</span>"
             : header.Matches() ? std::to_string(header.channels) + " channels, mask " + mask + ": matches the layout"
                                : "<span class=\"flag\">" + std::to_string(header.channels) + " channels, mask " +
                                      mask + "; the layout has " + std::to_string(header.expectedChannels) +
                                      (expected[0] ? ", mask " + std::string(expected) : "") + "</span>");
    }
    if (!job.headerPatchError.empty())
        Fact(page, "RF64 mask", "<span class=\"flag\">" + Escaped(job.headerPatchError) + "</span>");
    // The command is shown escaped inside code, so any markup characters in it stay visible as
    // text.
    Fact(page, "Command", "<code>" + Escaped(job.command) + "</code>");
    page += "</table></section>\n";
}

// The read channel whose true peak is highest.
const ChannelFigures* LoudestTruePeak(const VerificationReport& report) {
    const ChannelFigures* loudest = nullptr;
    // Only read channels with a true peak that is finite or -infinity take part; +infinity and NaN
    // are skipped. A finite peak always beats -infinity, and ties keep the earlier channel. The
    // result is therefore -infinity only when no taking part channel has a finite peak.
    for (const ChannelFigures& channel : report.channels)
        if (channel.read && channel.truePeakDbtp &&
            (std::isfinite(*channel.truePeakDbtp) || *channel.truePeakDbtp < 0) &&
            (!loudest || *channel.truePeakDbtp > *loudest->truePeakDbtp))
            loudest = &channel;
    return loudest;
}

std::optional<std::string> Figure(const std::optional<double>& value) {
    // A missing or non-finite figure returns nothing, so Card shows its instead text.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return Fixed(*value, 1);
}

void LoudnessSection(std::string& page, const VerificationReport& report) {
    page += "<section id=\"loudness\"><h2>Loudness</h2>";
    const std::optional<LoudnessFigures>& loudness = report.loudness;
    page += "<div class=\"cards\">";
    // The four loudness cards appear only when loudness was measured. The true peak and dialnorm
    // cards always appear.
    if (loudness) {
        Card(page, "Integrated", Figure(loudness->integratedLufs), "LUFS", "none: below the gate throughout");
        Card(page, "Loudness range", Figure(loudness->rangeLu), "LU", "none: too little above the gate");
        Card(page, "Max momentary", Figure(loudness->maxMomentaryLufs), "LUFS", "none: silence throughout");
        Card(page, "Max short-term", Figure(loudness->maxShortTermLufs), "LUFS", "none: silence throughout");
    }
    const ChannelFigures* peak = LoudestTruePeak(report);
    // No candidate channel means "not measured". A -infinity result means every candidate was
    // digital silence.
    if (!peak)
        Card(page, "True peak", std::nullopt, "", "not measured");
    else if (!std::isfinite(*peak->truePeakDbtp))
        Card(page, "True peak", std::nullopt, "", "silence in every channel");
    else
        Card(page, "True peak", Fixed(*peak->truePeakDbtp, 1), "dBTP", "", "largest, in " + ChannelName(*peak));
    const std::optional<DialnormFigures>& dialnorm = report.dialnorm;
    // The card shows the first dialnorm value; whether it changes is stated on the line below.
    if (dialnorm)
        Card(page, "Dialnorm", std::to_string(dialnorm->first), "dB", "",
             dialnorm->Changes() ? "changes within the file" : "the same throughout");
    else
        Card(page, "Dialnorm", std::nullopt, "", "none in the stream");
    page += "</div>\n";

    if (!loudness) {
        page += "<p>Loudness was not measured.</p>";
    } else if (loudness->weights.empty()) {
        page += "<p>No channel counted towards the loudness.</p>";
    } else {
        std::string weights;
        // Weights are listed in their stored order with two decimals. Names are escaped here
        // because the paragraph is assembled as markup.
        for (const auto& [name, weight] : loudness->weights)
            weights += (weights.empty() ? "" : ", ") + Escaped(name) + " " + Fixed(weight, 2);
        std::string left;
        // A channel counts as left out when its name matches no weight entry. The match uses the
        // raw name, not ChannelName.
        for (const ChannelFigures& channel : report.channels)
            if (std::none_of(loudness->weights.begin(), loudness->weights.end(),
                             [&](const auto& weight) { return weight.first == channel.name; }))
                left += (left.empty() ? "" : ", ") + Escaped(ChannelName(channel));
        page += "<p>Channels that counted, with their weights: " + weights + "." +
                (left.empty() ? "" : " Not counted: " + left + ".") + "</p>";
    }
    if (!dialnorm) {
        page += "<p>The stream gives no dialnorm.</p>";
    } else {
        std::string text = "The stream's dialnorm is " + std::to_string(dialnorm->first) + " dB";
        // The comparison needs a finite integrated loudness; otherwise the text says there is
        // nothing to compare.
        const std::optional<std::string> integrated = loudness ? Figure(loudness->integratedLufs) : std::nullopt;
        if (integrated) {
            // A positive difference means louder than the dialnorm. The test for a match uses the
            // rounded text, so any gap under 0.05 LU "matches". For example, -23.04 LUFS against
            // -23 dB prints "0.0" and matches, while -21.5 against -23 is 1.5 LU louder.
            const double difference = *loudness->integratedLufs - dialnorm->first;
            const std::string by = Fixed(std::fabs(difference), 1);
            text += "; the integrated loudness, " + *integrated + " LUFS, " +
                    (by == "0.0"      ? std::string("matches it")
                     : difference > 0 ? "is " + by + " LU louder than it says"
                                      : "is " + by + " LU quieter than it says");
        } else {
            text += "; without an integrated loudness there is nothing to hold it against";
        }
        text += ".";
        // A changing dialnorm adds its lowest and highest values, and the card's figure is named
        // as the first.
        if (dialnorm->Changes())
            text += " It changes within the file, from " + std::to_string(dialnorm->lowest) + " to " +
                    std::to_string(dialnorm->highest) + " dB; the figure above is the first.";
        page += "<p>" + Escaped(text) + "</p>";
    }
    page += "</section>\n";
}

// Where a written speaker has no counterpart of its own in the input, the channel whose fold-down holds it.
std::optional<Cell> WithinCell(const VerificationReport& report, const ChannelFigures& channel, const char* lead) {
    // Applies only when levels were compared and the channel was compared inside another channel's
    // fold-down. lead lets the routing and faults columns word the same fact differently.
    if (!report.levelsCompared || channel.comparedWithin.empty())
        return std::nullopt;
    return Muted(lead + channel.comparedWithin + "'s fold-down");
}

Cell RoutingCell(const VerificationReport& report, const ChannelFigures& channel) {
    // Order matters: a fold-down comparison is checked before anything else. Missing RMS on either
    // side then means "not compared", and a swap is reported before a misroute.
    if (auto within = WithinCell(report, channel, "compared within "))
        return *within;
    if (!report.levelsCompared || !channel.inputRmsDbfs || !channel.comparedRmsDbfs)
        return Muted("not compared");
    if (!channel.swappedWith.empty())
        return {"swapped with " + Escaped(channel.swappedWith), true};
    if (channel.misrouted)
        return {"misrouted: RMS " + Level(*channel.comparedRmsDbfs) + " against the input&#39;s " +
                    Level(*channel.inputRmsDbfs),
                true};
    return Plain("matches");
}

Cell OffsetCell(const VerificationReport& report, const ChannelFigures& channel) {
    // Mirrors the condition in WithinCell but says why no offset is shown, since a fold-down has
    // no speaker of its own to align.
    if (!channel.comparedWithin.empty() && report.levelsCompared)
        return Muted("no speaker of its own in the input");
    if (!report.levelsCompared)
        return Muted("not compared");
    // A channel named "LFE" gets its own reason for the missing offset; any other channel without
    // one reads "not found".
    if (!channel.offsetSamples)
        return Muted(channel.name == "LFE" ? "not searched: below 120 Hz" : "not found");
    // An offset equal to the common one (0 when there is none) and steady counts as no fault and
    // shows the number alone. For example, with a common offset of +2: a steady +2 shows "+2"; a
    // steady +5 shows "+5, steady" and is flagged; a varying +2 shows "+2, varies" and is flagged.
    const bool none = *channel.offsetSamples == report.commonOffsetSamples.value_or(0) && channel.offsetSteady;
    return {Signed(*channel.offsetSamples) + (none ? "" : channel.offsetSteady ? ", steady" : ", varies"), !none};
}

// In a table cell; the warnings above list every one.
constexpr size_t kFaultsListed = 4;

Cell FaultsCell(const VerificationReport& report, const ChannelFigures& channel) {
    if (auto within = WithinCell(report, channel, "judged in "))
        return *within;
    // A channel with no compared spans reads "not compared".
    if (!report.levelsCompared || channel.spans.empty())
        return Muted("not compared");
    // A channel with no faults reads "none" only if it was eligible to be judged. Silent,
    // misrouted or swapped channels read "not judged" instead.
    if (channel.spanFaults.empty())
        return channel.silent || channel.misrouted || !channel.swappedWith.empty() ? Muted("not judged")
                                                                                   : Plain("none");
    std::string html;
    // At most four faults are listed, one per line; the rest are counted. Six faults give four
    // lines and "and 2 more".
    for (size_t i = 0; i < channel.spanFaults.size() && i < kFaultsListed; ++i)
        html += (i ? "<br>" : "") + Escaped(FaultText(channel.spanFaults[i]));
    if (channel.spanFaults.size() > kFaultsListed)
        html += "<br>and " + std::to_string(channel.spanFaults.size() - kFaultsListed) + " more";
    return {html, true};
}

Cell WhileWrittenCell(const ChannelFigures& channel) {
    // Only Truncated and Deleted are flagged. Kept breaks out of the switch to the muted "kept"
    // that follows.
    switch (channel.whileWritten) {
    case WhileWritten::Kept:
        break;
    case WhileWritten::Truncated:
        return {"truncated", true};
    case WhileWritten::Deleted:
        return {"deleted", true};
    }
    return Muted("kept");
}

Cell LevelCell(double decibels) {
    return {Level(decibels), false};
}

// text must have an entry for every cell. A cell's class is "text", "flag", "text flag" or
// nothing.
void Row(std::string& page, const std::vector<Cell>& cells, const std::vector<bool>& text) {
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string classes = std::string(text[i] ? "text" : "") + (cells[i].bad ? (text[i] ? " flag" : "flag") : "");
        page += classes.empty() ? "<td>" : "<td class=\"" + classes + "\">";
        page += cells[i].html + "</td>";
    }
}

// Which written speakers and which of the input's were folded together to compare them.
void FoldDownNote(std::string& page, const VerificationReport& report) {
    std::string lines;
    for (const ChannelFigures& channel : report.channels) {
        // Only channels compared through a fold-down, and with an input RMS, get a line.
        if (!channel.Folded() || !channel.inputRmsDbfs)
            continue;
        // The written side lists the channel and every written speaker folded into it, joined by "
        // + ".
        std::string written = channel.name;
        for (const auto& name : channel.foldedWritten)
            written += " + " + name;
        std::string input;
        // When no input speakers are listed, the input side is the channel's own name.
        for (const auto& name :
             channel.foldedInput.empty() ? std::vector<std::string>{channel.name} : channel.foldedInput)
            input += (input.empty() ? "" : " + ") + name;
        lines += "<li>" + Escaped(written) + " against the input&#39;s " + Escaped(input) + "</li>";
    }
    if (lines.empty())
        return;
    // The explanation depends on report.render: either the render is folded onto the input's
    // speakers, or the input's extra speakers are folded onto the layout.
    page +=
        std::string("<p class=\"note\">") +
        (report.render ? "The render is folded down onto the speakers of the input&#39;s core, which FFmpeg decodes: "
                         "each written speaker into the nearest of them, heights into the ones below them, "
                         "with its power kept; a speaker between two shares it. "
                       : "The input&#39;s speakers that the layout lacks are folded into the nearest written "
                         "ones at -3 dB, as a standard downmix takes them. ") +
        "A fold-down is judged against its own difference through the programme, so a renderer&#39;s trims "
        "are no fault.</p><ul class=\"fold\">" +
        lines + "</ul>";
}

void ChannelTable(std::string& page, const VerificationReport& report) {
    page += "<section id=\"channels\"><h2>Channels</h2>";
    if (report.channels.empty()) {
        page += "<p>No channel was measured.</p></section>\n";
        return;
    }
    // Ten columns: the channel name as a row header, then nine data cells.
    page += "<table class=\"channels\"><thead><tr><th class=\"text\">Channel</th><th>Peak<br>dBFS</th>"
            "<th>True peak<br>dBTP</th><th>RMS<br>dBFS</th><th>Clipped<br>samples</th><th>Length</th>"
            "<th class=\"text\">Offset<br>samples</th><th class=\"text\">While<br>written</th>"
            "<th class=\"text\">Routing</th><th class=\"text\">Faults in spans</th></tr></thead><tbody>\n";
    // One entry per data column: peak, true peak, RMS, clipped and length are right-aligned
    // numbers; offset, while-written, routing and faults are left-aligned text.
    const std::vector<bool> text = {false, false, false, false, false, true, true, true, true};
    for (const ChannelFigures& channel : report.channels) {
        // Offset and routing are built before the row opens because their bad flags join Warned()
        // in deciding whether the row is highlighted.
        const Cell offset = OffsetCell(report, channel);
        const Cell routing = RoutingCell(report, channel);
        const bool warned = channel.Warned() || routing.bad || offset.bad;
        // The file path goes in an escaped title attribute, so hovering over the name shows which
        // file the channel came from.
        page += std::string(warned ? "<tr class=\"warn\">" : "<tr>") + "<th class=\"text\" title=\"" +
                Escaped(channel.file) + "\">" + Escaped(ChannelName(channel)) + "</th>";
        // An unread channel spans peak through offset (6 cells), then shows while-written, then
        // leaves routing and faults blank. That still adds up to nine cells.
        if (!channel.read) {
            page += "<td class=\"text flag\" colspan=\"6\">could not be read</td>";
            Row(page, {WhileWrittenCell(channel)}, {true});
            page += "<td class=\"text\" colspan=\"2\"></td></tr>\n";
            continue;
        }
        // Below the silence level but not digital silence, the figure alone would not say so.
        const std::string silent = !channel.silent                   ? ""
                                   : channel.silenceAllowed          ? " (silent, allowed)"
                                   : std::isfinite(channel.peakDbfs) ? " (silent)"
                                                                     : "";
        // Flags come from each figure: the peak by SilenceFaulted, clipping by any count above
        // zero, and length by shortening.
        Row(page,
            {{Level(channel.peakDbfs) + silent, channel.SilenceFaulted()},
             channel.truePeakDbtp ? LevelCell(*channel.truePeakDbtp) : Muted("not measured"),
             LevelCell(channel.rmsDbfs),
             {Grouped(channel.clipped), channel.clipped > 0},
             {Length(channel.durationSeconds) + (channel.shortened ? " (short)" : ""), channel.shortened},
             offset,
             WhileWrittenCell(channel),
             routing,
             FaultsCell(report, channel)},
            text);
        page += "</tr>\n";
    }
    page += "</tbody></table>";
    page += "<p class=\"note\">Offset: samples a channel lies behind the input (+ late, - early), found where the "
            "material is noise-like; steady when every span that shows one agrees. Faults: compared spans where a "
            "channel that matches the input as a whole is silent, or far off the input's level, while the input "
            "has sound. Routing: each channel against the input's same speaker; where a layout and the input's "
            "speakers differ, against a fold-down of one onto the other (see below).</p>";
    FoldDownNote(page, report);
    page += "</section>\n";
}

// A length beyond this is a broken estimate, not a film: the pictures stop there.
constexpr double kLongestDrawnSeconds = 100 * 3600;
// The first short-term value is that of the 3 s ending there.
constexpr double kShortTermWindowSeconds = 3;

// The whole length the pictures span: the input's, or the longest thing measured when it is not known.
double TimelineSeconds(const VerificationReport& report) {
    // Starts from the input's length and widens to the longest read channel, the end of the last
    // compared span, and the end of the last short-term window. For example, 100 short-term values
    // at a 1 s step end at 3 + 99 = 102 s.
    double longest = report.inputDurationSeconds;
    for (const ChannelFigures& channel : report.channels)
        if (channel.read)
            longest = std::max(longest, channel.durationSeconds);
    if (!report.spans.empty())
        longest = std::max(longest, report.spans.back().endSeconds);
    if (report.loudness && !report.loudness->shortTerm.empty())
        longest = std::max(longest, kShortTermWindowSeconds + report.loudness->shortTermStepSeconds *
                                                                  (report.loudness->shortTerm.size() - 1));
    // A non-finite or non-positive result becomes 0, which Pictures treats as nothing to draw.
    // Anything longer is capped at 100 h, which is 360000 s.
    return std::isfinite(longest) && longest > 0 ? std::min(longest, kLongestDrawnSeconds) : 0;
}

struct Timeline {
    // Must be above zero before X or Columns is called; Pictures checks this first.
    double seconds = 0;

    // Out-of-range times are clamped to the plot edges.
    double X(double at) const { return kPlotLeft + kPlotWidth * std::clamp(at / seconds, 0.0, 1.0); }
    // At most one column per unit of the width this much of the timeline takes.
    size_t Columns(double extent) const {
        // For example, over a 3600 s timeline, an extent of 1800 s gets ceil(479) = 479 columns.
        // Never fewer than one.
        return static_cast<size_t>(std::max(1.0, std::ceil(kPlotWidth * std::clamp(extent / seconds, 0.0, 1.0))));
    }
};

// What a stretch of a series thinned to the picture's width holds: its lowest and highest level and their power mean,
// nothing where every point in it is silence.
struct Bucket {
    double startSeconds = 0;
    double endSeconds = 0;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> mean;
};

// Point i of `series` covers [first + i * step, first + (i + 1) * step).
std::vector<Bucket> Thin(const std::vector<std::optional<double>>& series, double first, double step, size_t columns) {
    // With fewer points than columns, each point gets its own bucket. An empty series gives no
    // buckets.
    const size_t points = series.size();
    const size_t count = std::min(points, columns);
    std::vector<Bucket> buckets(count);
    for (size_t b = 0; b < count; ++b) {
        // Integer division spreads the points so each lands in exactly one bucket. 10 points in 4
        // buckets give [0,2), [2,5), [5,7), [7,10).
        const size_t from = b * points / count;
        const size_t to = (b + 1) * points / count;
        Bucket& bucket = buckets[b];
        bucket.startSeconds = first + step * static_cast<double>(from);
        bucket.endSeconds = first + step * static_cast<double>(to);
        double power = 0;
        size_t present = 0;
        for (size_t i = from; i < to; ++i) {
            // Missing points and -infinity silence are skipped, so they neither lower the minimum
            // nor pull the mean. A bucket of only such points keeps no low, high or mean.
            if (!series[i] || !std::isfinite(*series[i]))
                continue;
            const double level = *series[i];
            bucket.low = std::min(bucket.low.value_or(level), level);
            bucket.high = std::max(bucket.high.value_or(level), level);
            // Levels are averaged as power, not as decibels. -10 and -20 dB give powers 0.1 and
            // 0.01, a mean of 0.055 and so -12.6 dB, not -15.
            power += std::pow(10.0, level / 10);
            ++present;
        }
        if (present)
            bucket.mean = 10 * std::log10(power / static_cast<double>(present));
    }
    return buckets;
}

std::vector<Bucket> ThinOver(const Timeline& timeline, const std::vector<std::optional<double>>& series, double first,
                             double step) {
    // Columns come from where the series ends on the timeline, so a series covering half the
    // timeline gets about half the columns.
    return Thin(series, first, step, timeline.Columns(first + step * static_cast<double>(series.size())));
}

// A stretch to mark in a picture, from and to in seconds, with what its tooltip says.
struct Stretch {
    double startSeconds = 0;
    double endSeconds = 0;
    std::string title;
};

// A fault of a few seconds in three hours is narrower than a pixel: it is drawn this wide all the same.
constexpr double kNarrowestMark = 3;

// Stretches that meet within a pixel become one mark, so three hours of spans stay a few hundred rectangles.
void Marks(std::string& page, const Timeline& timeline, const std::vector<Stretch>& stretches, const char* kind,
           double top, double height) {
    // Only consecutive entries are merged, so merging relies on the stretches coming in start
    // order.
    size_t i = 0;
    while (i < stretches.size()) {
        double left = timeline.X(stretches[i].startSeconds);
        double right = timeline.X(stretches[i].endSeconds);
        size_t joined = i + 1;
        // A stretch that starts within one unit of the current mark's right edge joins it, and the
        // mark widens to the later of the two ends.
        while (joined < stretches.size() && timeline.X(stretches[joined].startSeconds) <= right + 1) {
            right = std::max(right, timeline.X(stretches[joined].endSeconds));
            ++joined;
        }
        // A short mark is widened to 3 units about its middle, but not past the left edge of the
        // plot. For example, a 2 s fault in a 3 h timeline is 0.18 units wide and is drawn 3 wide.
        if (right - left < kNarrowestMark) {
            const double middle = (left + right) / 2;
            left = std::max(kPlotLeft, middle - kNarrowestMark / 2);
            right = left + kNarrowestMark;
        }
        page += std::string("<rect class=\"") + kind + "\" x=\"" + Number(left) + "\" y=\"" + Number(top) +
                "\" width=\"" + Number(right - left) + "\" height=\"" + Number(height) + "\">";
        // A single stretch keeps its own tooltip. A merged mark gives the count, the whole range
        // and the first stretch's title. Stretches with an empty title get no tooltip.
        if (!stretches[i].title.empty())
            page +=
                "<title>" +
                Escaped(joined - i == 1 ? stretches[i].title
                                        : std::to_string(joined - i) + " stretches " +
                                              StretchText(stretches[i].startSeconds, stretches[joined - 1].endSeconds) +
                                              ", the first: " + stretches[i].title) +
                "</title>";
        page += "</rect>";
        i = joined;
    }
}

double TickStep(double seconds) {
    // Takes the first step that gives at most 9 intervals. For 600 s: a 60 s step gives 10
    // intervals, too many; 120 s gives 5, so the step is 120 s. Past the table, whole days are
    // used.
    static const double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                    600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (const double step : kSteps)
        if (seconds / step <= 9)
            return step;
    return std::ceil(seconds / 9 / 86400) * 86400;
}

void TimeAxis(std::string& page, const Timeline& timeline, double y) {
    page += "<path class=\"axis\" d=\"M" + Number(kPlotLeft) + "," + Number(y) + "H" + Number(kPlotRight) + "\"/>";
    const double step = TickStep(timeline.seconds);
    // The small tolerance lets a tick fall exactly at the end despite rounding in the repeated
    // additions.
    for (double at = 0; at <= timeline.seconds + 1e-9; at += step) {
        const std::string x = Number(timeline.X(at));
        page += "<path class=\"axis\" d=\"M" + x + "," + Number(y) + "v5\"/><text x=\"" + x + "\" y=\"" +
                Number(y + 17) + "\" text-anchor=\"middle\">" + ClockText(at, false) + "</text>";
    }
}

double StripY(double dbfs, double top) {
    // Maps -60 dBFS to an empty lane and 0 dBFS to a full one, and never draws less than 1 unit.
    // For example, -30 dBFS fills half the lane: 12 units, so y is top + 12.
    const double share = std::clamp((dbfs - kStripFloorDbfs) / -kStripFloorDbfs, 0.0, 1.0);
    return top + kLaneHeight - std::max(1.0, share * kLaneHeight);
}

// The lane's level as steps up to each column's highest level, with gaps where it is silence.
std::string StripPath(const std::vector<Bucket>& buckets, const Timeline& timeline, double top, double endSeconds) {
    const std::string bottom = Number(top + kLaneHeight);
    std::string path;
    bool open = false;
    std::string lastY;
    for (const Bucket& bucket : buckets) {
        // A bucket without a level, or below kSilenceDbfs, closes the open shape down to the lane
        // bottom, leaving a gap.
        if (!bucket.high || *bucket.high < kSilenceDbfs) {
            if (open)
                path += "V" + bottom + "Z";
            open = false;
            continue;
        }
        const std::string y = Number(StripY(*bucket.high, top));
        // A new shape starts on the lane bottom at the bucket's start time.
        if (!open)
            path += "M" + Number(timeline.X(bucket.startSeconds)) + "," + bottom;
        // A vertical step is written only when the rounded height changes, which keeps long steady
        // stretches to a single horizontal run.
        if (!open || y != lastY)
            path += "V" + y;
        // The last bucket can reach past the channel's own end; clamping stops the shape there.
        path += "H" + Number(timeline.X(std::min(bucket.endSeconds, endSeconds)));
        open = true;
        lastY = y;
    }
    if (open)
        path += "V" + bottom + "Z";
    return path;
}

std::vector<Stretch> SpanFaultStretches(const ChannelFigures& channel) {
    std::vector<Stretch> stretches;
    for (const SpanFault& fault : channel.spanFaults)
        stretches.push_back({fault.startSeconds, fault.endSeconds, ChannelName(channel) + " " + FaultText(fault)});
    return stretches;
}

void LevelStrips(std::string& page, const VerificationReport& report, const Timeline& timeline) {
    page += "<h3>Level of each channel</h3>";
    const bool anyStrip = std::any_of(report.channels.begin(), report.channels.end(),
                                      [](const ChannelFigures& c) { return c.read && !c.levelStrip.empty(); });
    // Draws only if at least one read channel has a strip and the strip step is positive.
    if (!anyStrip || !(report.stripSeconds > 0)) {
        page += "<p>The level over time was not recorded.</p>";
        return;
    }
    std::vector<Stretch> spans;
    // Compared spans are shown only when levels were actually compared.
    if (report.levelsCompared)
        for (const ComparedSpan& span : report.spans)
            spans.push_back({span.startSeconds, span.endSeconds, ""});
    // The lanes move down to make room for the compared row when there are spans to show.
    const double lanesTop = spans.empty() ? 4 : kComparedRow + 8;
    // For example, six channels with spans give 22 + 6 * 30 + 26 = 228 units.
    const double height = lanesTop + kLaneStep * static_cast<double>(report.channels.size()) + kAxisHeight;
    page += "<figure><svg viewBox=\"0 0 " + Number(kPictureWidth) + " " + Number(height) +
            "\" role=\"img\" aria-label=\"Level of each channel over time\">";
    if (!spans.empty()) {
        page += "<text x=\"" + Number(kPlotLeft - 8) + "\" y=\"" + Number(kComparedRow - 2) +
                "\" text-anchor=\"end\">compared</text>";
        // Spans are drawn twice: as small marks in the compared row, and as one tall translucent
        // band from just above the first lane to the axis. Both are drawn before the lanes.
        Marks(page, timeline, spans, "compared", 4, kComparedRow - 6);
        Marks(page, timeline, spans, "span", lanesTop - 3, height - kAxisHeight - lanesTop);
    }
    for (size_t i = 0; i < report.channels.size(); ++i) {
        const ChannelFigures& channel = report.channels[i];
        const double top = lanesTop + kLaneStep * static_cast<double>(i);
        page += "<g class=\"strip\" data-channel=\"" + Escaped(ChannelName(channel)) + "\"><text class=\"name\" x=\"" +
                Number(kPlotLeft - 8) + "\" y=\"" + Number(top + kLaneHeight / 2 + 4) + "\" text-anchor=\"end\">" +
                Escaped(ChannelName(channel)) + "</text><rect class=\"lane\" x=\"" + Number(kPlotLeft) + "\" y=\"" +
                Number(top) + "\" width=\"" + Number(kPlotWidth) + "\" height=\"" + Number(kLaneHeight) + "\"/>";
        // A channel with no known length is drawn out to the end of the timeline.
        const double end = channel.durationSeconds > 0 ? channel.durationSeconds : timeline.seconds;
        const std::string path =
            channel.read ? StripPath(ThinOver(timeline, channel.levelStrip, 0, report.stripSeconds), timeline, top, end)
                         : "";
        // The lane shows a text instead of a shape when the channel is unread, has no strip, or
        // thins to an empty path, meaning silence throughout.
        const char* missing = !channel.read                ? "could not be read"
                              : channel.levelStrip.empty() ? "not recorded"
                              : path.empty()               ? "silence throughout"
                                                           : "";
        if (*missing)
            page += "<text x=\"" + Number(kPlotLeft + 8) + "\" y=\"" + Number(top + kLaneHeight / 2 + 4) + "\">" +
                    missing + "</text>";
        else
            page += "<path class=\"level\" d=\"" + path + "\"/>";
        // Fault marks cover the full lane height so they stand out over the level shape.
        Marks(page, timeline, SpanFaultStretches(channel), "fault", top, kLaneHeight);
        page += "</g>";
    }
    TimeAxis(page, timeline, height - kAxisHeight + 4);
    // The strip step gets one decimal below 10 s and none from 10 s up.
    page += "</svg><figcaption>RMS level every " + Fixed(report.stripSeconds, report.stripSeconds < 10 ? 1 : 0) +
            " s (the loudest where several share a pixel), from " + Fixed(kStripFloorDbfs, 0) +
            " dBFS at the bottom of a lane to 0 dBFS at its top; gaps are silence.";
    if (!spans.empty())
        page += " Grey: the spans compared with FFmpeg&#39;s own decode. Red: spans where the channel is silent or "
                "far off the input.";
    page += "</figcaption></figure>\n";
}

// The graph's LUFS from bottom to top: whole tens around every value and the reference, 20 LU at least.
std::pair<double, double> GraphRange(const std::vector<Bucket>& buckets, std::optional<double> reference) {
    // Starts from the reference, or from 0 and -100 when there is none, so that any real value
    // replaces them.
    double low = reference.value_or(0);
    double high = reference.value_or(-100);
    for (const Bucket& bucket : buckets) {
        if (bucket.low)
            low = std::min(low, *bucket.low);
        if (bucket.high)
            high = std::max(high, *bucket.high);
    }
    // Adds 2 LU of headroom and rounds out to tens, with the top kept within -60..0 and the bottom
    // within -80 and 20 below the top. Values -30..-12 with a reference of -23 give -40..-10.
    // Values -15..-14 first give -20..-10 and are widened to -30..-10.
    const double top = std::clamp(std::ceil((high + 2) / 10) * 10, -60.0, 0.0);
    const double bottom = std::clamp(std::floor((low - 2) / 10) * 10, -80.0, top - 20);
    return {bottom, top};
}

constexpr double kGraphHeight = 190;

void LoudnessGraph(std::string& page, const VerificationReport& report, const Timeline& timeline) {
    page += "<h3>Short-term loudness</h3>";
    if (!report.loudness || report.loudness->shortTerm.empty() || !(report.loudness->shortTermStepSeconds > 0)) {
        page += "<p>The loudness over time was not recorded.</p>";
        return;
    }
    const LoudnessFigures& loudness = *report.loudness;
    const double step = loudness.shortTermStepSeconds;
    // Each value stands for the moment its 3 s end, half a step either side.
    const std::vector<Bucket> buckets =
        ThinOver(timeline, loudness.shortTerm, kShortTermWindowSeconds - step / 2, step);
    // Only a bucket that held a finite value has a mean, so none means every value was silence.
    if (std::none_of(buckets.begin(), buckets.end(), [](const Bucket& b) { return b.mean.has_value(); })) {
        page += "<p>Silence throughout: no short-term loudness to draw.</p>";
        return;
    }
    const std::optional<double> integrated =
        loudness.integratedLufs && std::isfinite(*loudness.integratedLufs) ? loudness.integratedLufs : std::nullopt;
    const std::pair<double, double> range = GraphRange(buckets, integrated);
    const double bottom = range.first;
    const double top = range.second;
    const double plotTop = 24;
    const double height = plotTop + kGraphHeight + kAxisHeight;
    // Maps the top of the range to plotTop and the bottom to 190 units below it; values outside
    // the range are clamped.
    const auto y = [&](double lufs) {
        return plotTop + kGraphHeight * (top - std::clamp(lufs, bottom, top)) / (top - bottom);
    };
    page += "<figure><svg viewBox=\"0 0 " + Number(kPictureWidth) + " " + Number(height) +
            "\" role=\"img\" aria-label=\"Short-term loudness over time\">";
    // Gridlines every 10 LU when the range spans more than 40 LU, otherwise every 5 LU.
    const double gridStep = top - bottom > 40 ? 10 : 5;
    for (double lufs = bottom; lufs <= top + 1e-9; lufs += gridStep) {
        const std::string at = Number(y(lufs));
        page += "<path class=\"grid\" d=\"M" + Number(kPlotLeft) + "," + at + "H" + Number(kPlotRight) +
                "\"/><text x=\"" + Number(kPlotLeft - 8) + "\" y=\"" + Number(y(lufs) + 4) + "\" text-anchor=\"end\">" +
                Fixed(lufs, 0) + "</text>";
    }
    page +=
        "<text x=\"" + Number(kPlotLeft - 8) + "\" y=\"" + Number(plotTop - 12) + "\" text-anchor=\"end\">LUFS</text>";
    std::string band;
    std::string line;
    // Each run of buckets that have a mean becomes its own subpath, so silence leaves gaps in both
    // the band and the line.
    for (size_t from = 0; from < buckets.size();) {
        if (!buckets[from].mean) {
            ++from;
            continue;
        }
        size_t to = from;
        while (to < buckets.size() && buckets[to].mean)
            ++to;
        // Each bucket is drawn at the middle of its time span.
        const auto x = [&](const Bucket& b) { return Number(timeline.X((b.startSeconds + b.endSeconds) / 2)); };
        for (size_t i = from; i < to; ++i) {
            // The band follows the highs forward, then the lows back, and closes. That encloses
            // each column's lowest-to-highest spread.
            band += (i == from ? "M" : "L") + x(buckets[i]) + "," + Number(y(*buckets[i].high));
            // The line writes "M" for the first point and "L" for the second; later points are
            // bare pairs, which SVG reads as further lineto commands.
            line += (i == from ? "M" : i == from + 1 ? "L" : " ") + x(buckets[i]) + "," + Number(y(*buckets[i].mean));
        }
        for (size_t i = to; i-- > from;)
            band += "L" + x(buckets[i]) + "," + Number(y(*buckets[i].low));
        band += "Z";
        from = to;
    }
    page += "<path class=\"band\" d=\"" + band + "\"/><path class=\"line\" d=\"" + line + "\"/>";
    // The dashed reference line is labelled at the plot's right end, just above the line.
    if (integrated) {
        const std::string at = Number(y(*integrated));
        page += "<path class=\"reference\" d=\"M" + Number(kPlotLeft) + "," + at + "H" + Number(kPlotRight) +
                "\"/><text class=\"reference-label\" x=\"" + Number(kPlotRight - 4) + "\" y=\"" +
                Number(y(*integrated) - 5) + "\" text-anchor=\"end\">integrated " + Fixed(*integrated, 1) +
                " LUFS</text>";
    }
    // The vertical axis covers the plot height; the time axis is drawn along its foot.
    page += "<path class=\"axis\" d=\"M" + Number(kPlotLeft) + "," + Number(plotTop) + "V" +
            Number(plotTop + kGraphHeight) + "\"/>";
    TimeAxis(page, timeline, plotTop + kGraphHeight);
    page += "</svg><figcaption>Short-term loudness (3 s windows) every " + Fixed(step, step < 10 ? 1 : 0) +
            " s: the line is the mean where several share a pixel, the band their lowest to highest";
    page += integrated ? "; dashed: the integrated loudness." : "; no integrated loudness to mark.";
    page += "</figcaption></figure>\n";
}

void Pictures(std::string& page, const VerificationReport& report) {
    page += "<section id=\"pictures\"><h2>Over time</h2>";
    const Timeline timeline{TimelineSeconds(report)};
    // A zero timeline gives one sentence instead of both pictures.
    if (!(timeline.seconds > 0)) {
        page += "<p>The length is not known, so nothing can be drawn over time.</p></section>\n";
        return;
    }
    // Both pictures share the one timeline, so the same time falls at the same x in each.
    LevelStrips(page, report, timeline);
    LoudnessGraph(page, report, timeline);
    page += "</section>\n";
}

} // namespace

std::string ReportPageHtml(const JobDescription& job, const VerificationReport& report) {
    // The title uses only the input's file name, escaped; the full path appears in the Job
    // section.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>Report: " +
                       Escaped(FileName(job.input)) + "</title><style>" + kStyle + "</style></head>\n<body><main>\n";
    page += "<p class=\"top\">Ombrivox decode report for <span class=\"path\">" + Escaped(FileName(job.input)) +
            "</span></p>\n";
    // The sections follow in reading order; each one handles missing figures itself.
    Verdict(page, report);
    JobSection(page, job, report);
    LoudnessSection(page, report);
    ChannelTable(page, report);
    Pictures(page, report);
    page += "<footer>Measured from the files as the decoder left them. The JSON report beside this page holds the "
            "same figures.</footer>\n</main></body></html>\n";
    return page;
}
