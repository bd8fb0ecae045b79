/*
 * Tests of ReportPageHtml: Measured() builds a finished 5.1 report and Job() its job, each case
 * changes a few fields, renders the page and searches the HTML for text. The helpers cut the page
 * by plain string search rather than by parsing, so they depend on the exact markup the page
 * writes, such as the order of attributes and the class strings. Unescaped undoes the page's
 * entities so that text can be compared as a reader sees it. Any change that the rules judge is
 * followed by ApplyVerificationRules, so that warnings and faults agree with the figures before
 * the page is drawn.
 */
#include "verify/report_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The order matters to the cases below: index 2 is C, 3 is LFE and 4 is Ls, so channels[3] is the
// strip found as "LFE".
const char* const kFiveOne[] = {"L", "R", "C", "LFE", "Ls", "Rs"};

// Ten minutes of 5.1 whose levels were compared in a span every 30 s, with loudness and dialnorm; the rules applied.
VerificationReport Measured() {
    VerificationReport report;
    report.inputDurationSeconds = 600;
    report.levelsCompared = true;
    report.stripSeconds = 6;
    // Starts go 15, 45, …, 585, because 615 + 3 passes 600, giving 20 spans of 3 s each; span s
    // begins at 15 + 30·s, so span 4 starts at 135 s.
    for (double start = 15; start + 3 < 600; start += 30)
        report.spans.push_back({start, start + 3});
    for (size_t i = 0; i < 6; ++i) {
        ChannelFigures channel;
        channel.name = kFiveOne[i];
        channel.index = i;
        channel.file = std::string("C:\\out\\movie.0") + std::to_string(i + 1) + "_" + kFiveOne[i] + ".wav";
        channel.read = true;
        channel.peakDbfs = -6;
        channel.rmsDbfs = -30;
        // Each channel gets a different true peak, -5.5 for L down to -10.5 for Rs, so L holds the
        // largest one the loudness section names.
        channel.truePeakDbtp = -5.5 - static_cast<double>(i);
        channel.durationSeconds = 600;
        // 100 points at stripSeconds 6 cover the 600 s input; the values cycle from -30 to -36.
        for (int p = 0; p < 100; ++p)
            channel.levelStrip.push_back(-30.0 - p % 7);
        channel.inputRmsDbfs = -30;
        channel.comparedRmsDbfs = -30;
        for (size_t s = 0; s < report.spans.size(); ++s) {
            SpanLevel level;
            level.rmsDbfs = level.inputRmsDbfs = -30;
            level.peakDbfs = -18;
            level.complete = true;
            // Only even spans get an offset; odd spans leave it unset, so the page sees both
            // kinds.
            if (s % 2 == 0)
                level.offset = 0;
            channel.spans.push_back(level);
        }
        report.channels.push_back(channel);
    }
    LoudnessFigures loudness;
    loudness.integratedLufs = -24;
    loudness.rangeLu = 8;
    loudness.maxMomentaryLufs = -14;
    loudness.maxShortTermLufs = -17;
    // One short-term value per second from 3 s to 600 s, 598 in all, cycling from -24 to -20.
    for (int t = 3; t <= 600; ++t)
        loudness.shortTerm.push_back(-24.0 + t % 5);
    // LFE is left out of the weights, and the page is expected to print it as not counted.
    loudness.weights = {{"L", 1}, {"R", 1}, {"C", 1}, {"Ls", 1.41}, {"Rs", 1.41}};
    report.loudness = loudness;
    report.dialnorm = DialnormFigures{-27, -27, -27};
    // Runs last so that the report's warnings and faults come from the figures above; without
    // faults in the data it should raise no warnings.
    ApplyVerificationRules(report);
    return report;
}

// The job of that report, with a file written for each channel.
JobDescription Job() {
    JobDescription job;
    job.input = "C:\\in\\movie.ac3";
    job.kind = "AC-3 / E-AC-3";
    job.layout = "5.1";
    // Quotes and doubled backslashes in the command must reach the page as text.
    job.command = "\"C:\\Decoder\\gst-launch-1.0.exe\" filesrc location=\"C:\\\\in\\\\movie.ac3\" ! x";
    for (const char* name : kFiveOne)
        job.outputs.push_back({std::string("C:\\out\\movie.") + name + ".wav", 1000, ""});
    return job;
}

// The text a reader sees where the page has `html`.
std::string Unescaped(std::string html) {
    // &amp; is decoded last: "&amp;lt;" then becomes "&lt;" rather than "<", so text the page
    // escaped twice is not decoded twice.
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    // The search resumes one place after each replacement, and each replacement is a single
    // character, so no entity is skipped.
    for (const auto& [entity, character] : entities)
        for (size_t at = html.find(entity); at != std::string::npos; at = html.find(entity, at + 1))
            html.replace(at, std::string(entity).size(), character);
    return html;
}

// From the element that holds `marker` to the end of that element's kind of tag, `close`.
std::string Part(const std::string& page, const std::string& marker, const std::string& close) {
    const size_t start = page.find(marker);
    if (start == std::string::npos)
        return {};
    // When `close` is missing, find gives npos and the difference is large, so substr runs to the
    // end of the page.
    return page.substr(start, page.find(close, start) - start);
}

std::string Strip(const std::string& page, const std::string& channel) {
    // Strips are matched by the exact attribute text, so a name must be given as it appears
    // escaped in the page.
    return Part(page, "<g class=\"strip\" data-channel=\"" + channel + "\"", "</g>");
}

// The value of each `attribute` of each element of `kind` in `html`, in order.
std::vector<double> Attributes(const std::string& html, const std::string& kind, const std::string& attribute) {
    std::vector<double> values;
    // Only rect elements are searched; `kind` must be the whole class value, since the closing
    // quote is part of the tag.
    const std::string tag = "<rect class=\"" + kind + "\"";
    for (size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) {
        // The attribute is looked for anywhere after the tag start, and stod reads the leading
        // number and stops at the closing quote.
        const size_t value = html.find(attribute + "=\"", at) + attribute.size() + 2;
        values.push_back(std::stod(html.substr(value)));
    }
    return values;
}

// The names of the channel table's rows, in order.
std::vector<std::string> RowNames(const std::string& page) {
    const std::string body = Part(Part(page, "<section id=\"channels\"", "</section>"), "<tbody>", "</tbody>");
    std::vector<std::string> names;
    for (size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at + 1)) {
        // The text runs from the end of each row's first th tag to its </th>; cells inside th are
        // unescaped so names compare as given.
        const size_t start = body.find('>', body.find("<th", at)) + 1;
        names.push_back(Unescaped(body.substr(start, body.find("</th>", start) - start)));
    }
    return names;
}

// Words a number printed without care for silence turns into.
bool HasNonNumber(const std::string& page) {
    std::string word;
    // The space appended to the page makes the last word get checked too.
    for (const char c : page + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        // Only whole alphanumeric runs are compared, lowercased, so "NaN", "-inf" and "Infinity"
        // are caught while a word such as "info" is not.
        if (word == "nan" || word == "inf" || word == "infinity")
            return true;
        word.clear();
    }
    return false;
}

TEST(ReportPage, TextFromOutsideShowsAsItIsAndIsNeverMarkup) {
    // CJK, an ampersand, both kinds of quote, a script element and an img with an event handler:
    // each must come out as text wherever the page shows it.
    const std::string hostile = "D:\\电影\\a & b <script>x</script> \"q\" 'p' <img src=x onerror=y>";
    const struct {
        const char* name;
        std::function<void(JobDescription&, VerificationReport&)> place;
    } cases[] = {
        {"input", [&](JobDescription& job, VerificationReport&) { job.input = hostile; }},
        {"command", [&](JobDescription& job, VerificationReport&) { job.command = hostile; }},
        {"output", [&](JobDescription& job, VerificationReport&) { job.outputs[1].file = hostile; }},
        {"not written", [&](JobDescription& job, VerificationReport&) { job.notWritten = {hostile}; }},
        {"patch error", [&](JobDescription& job, VerificationReport&) { job.headerPatchError = hostile; }},
        {"kind and layout",
         [&](JobDescription& job, VerificationReport&) {
             job.kind = hostile;
             job.layout = hostile;
         }},
        {"channel name, in the summary, the warnings, the table and the strips",
         [&](JobDescription&, VerificationReport& report) {
             report.channels[2].name = hostile;
             // A silent channel raises a warning that names the channel, so the string reaches the
             // summary and the warning list as well.
             report.channels[2].peakDbfs = -INFINITY;
             ApplyVerificationRules(report);
         }},
        {"channel file, in the row's tooltip",
         [&](JobDescription&, VerificationReport& report) { report.channels[0].file = hostile; }},
        {"swapped partner and a fault's tooltip",
         [&](JobDescription&, VerificationReport& report) {
             report.channels[4].name = hostile;
             // Silencing span 3 of channel 4 gives it a fault, whose tooltip carries the channel's
             // name.
             report.channels[4].spans[3].rmsDbfs = report.channels[4].spans[3].peakDbfs = -INFINITY;
             ApplyVerificationRules(report);
             // Set after the rules run, so the report the page draws holds this partner name.
             report.channels[1].swappedWith = hostile;
         }},
        {"loudness weights",
         [&](JobDescription&, VerificationReport& report) { report.loudness->weights[0].first = hostile; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobDescription job = Job();
        VerificationReport report = Measured();
        c.place(job, report);
        const std::string page = ReportPageHtml(job, report);
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("<img"), std::string::npos);
        // Quotes are the only text checked here that could end an attribute value; any raw pair
        // from the string means one went unescaped.
        EXPECT_EQ(page.find("\"q\""), std::string::npos) << "a quote would end an attribute";
        EXPECT_EQ(page.find("'p'"), std::string::npos);
        // Unescaping the whole page must give back the string unchanged, so escaping may not drop
        // or alter a character.
        EXPECT_NE(Unescaped(page).find(hostile), std::string::npos) << "the text reads as it was given";
    }
}

TEST(ReportPage, FetchesNothingAndRunsNothing) {
    VerificationReport report = Measured();
    report.channels[1].spans[4].rmsDbfs = report.channels[1].spans[4].peakDbfs = -INFINITY;
    ApplyVerificationRules(report);
    JobDescription job = Job();
    // A UNC path in backslashes, which must not turn into a link or a "//" in the page.
    job.input = "\\\\server\\share\\movie.ac3";
    // An empty report is drawn too, so the page holds no outside reference even with nothing
    // measured.
    for (const std::string& page : {ReportPageHtml(job, report), ReportPageHtml(Job(), VerificationReport())}) {
        // rfind from position 0 only matches at the very start, so the doctype must be the first
        // text.
        ASSERT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
        // "//" also forbids protocol-relative links and any text that holds two slashes, for
        // instance inside styles.
        for (const char* reference : {"<script", "http:", "https:", "//", "src=", "href=", "url(", "@import", "<link",
                                      "<iframe", "<object", "<embed", "<img", "xlink"})
            EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
}

TEST(ReportPage, SaysWhatWasNotMeasured) {
    const struct {
        const char* name;
        std::function<void(VerificationReport&)> change;
        std::vector<const char*> says;
    } cases[] = {
        {"measuring stopped before any channel",
         [](VerificationReport& r) { r = VerificationReport(); },
         {"No channel was measured", "Loudness was not measured.", "nothing can be drawn over time"}},
        {"no loudness",
         [](VerificationReport& r) { r.loudness.reset(); },
         {"Loudness was not measured.", "The loudness over time was not recorded.",
          "without an integrated loudness there is nothing to hold it against"}},
        {"no dialnorm in the stream",
         [](VerificationReport& r) { r.dialnorm.reset(); },
         {"The stream gives no dialnorm.", "none in the stream"}},
        {"levels not compared",
         [](VerificationReport& r) {
             r.levelsCompared = false;
             for (auto& channel : r.channels) {
                 channel.inputRmsDbfs.reset();
                 channel.comparedRmsDbfs.reset();
                 channel.spans.clear();
             }
             // With the inputs and spans gone, the rules run again so no comparison warning is
             // left from Measured().
             ApplyVerificationRules(r);
         },
         {"Levels were not compared with the input", "not compared"}},
        {"a channel unreadable",
         [](VerificationReport& r) {
             r.channels[3].read = false;
             r.channels[3].whileWritten = WhileWritten::Deleted;
             ApplyVerificationRules(r);
         },
         {"could not be read", "LFE was deleted while the decoder wrote it", "deleted"}},
        {"every block gated out",
         [](VerificationReport& r) {
             r.loudness->integratedLufs.reset();
             r.loudness->rangeLu.reset();
         },
         {"below the gate throughout", "too little above the gate", "no integrated loudness to mark"}},
        {"no true peak",
         [](VerificationReport& r) {
             for (auto& channel : r.channels)
                 channel.truePeakDbtp.reset();
         },
         {"not measured"}},
        {"no level strips",
         [](VerificationReport& r) { r.stripSeconds = 0; },
         {"The level over time was not recorded."}},
        {"no short-term series",
         [](VerificationReport& r) { r.loudness->shortTerm.clear(); },
         {"The loudness over time was not recorded."}},
        {"no length known",
         [](VerificationReport& r) {
             r.inputDurationSeconds = 0;
             r.spans.clear();
             r.loudness->shortTerm.clear();
             for (auto& channel : r.channels)
                 channel.durationSeconds = 0;
         },
         {"nothing can be drawn over time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = Measured();
        c.change(report);
        const std::string page = ReportPageHtml(Job(), report);
        for (const char* text : c.says)
            EXPECT_NE(Unescaped(page).find(text), std::string::npos) << text;
        // Every missing figure must print as words, never as a NaN or an infinity.
        EXPECT_FALSE(HasNonNumber(page));
        // The page must be written to its end in every case, ending with "</html>" and a newline.
        EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    }
}

TEST(ReportPage, SilenceAndNonNumbersNeverPrintAsNanOrInf) {
    VerificationReport report = Measured();
    ChannelFigures& silent = report.channels[3];
    // Channel index 3 is LFE, so the checks below look for the LFE strip.
    silent.peakDbfs = silent.rmsDbfs = -INFINITY;
    silent.truePeakDbtp = -INFINITY;
    silent.comparedRmsDbfs = -INFINITY;
    // A strip of only empty points, which should read as silence throughout.
    silent.levelStrip.assign(100, std::nullopt);
    for (SpanLevel& span : silent.spans)
        span.rmsDbfs = span.peakDbfs = -INFINITY;
    // A NaN level and a NaN true peak in other channels must not reach the text either.
    report.channels[4].levelStrip[10] = NAN;
    report.channels[5].truePeakDbtp = NAN;
    report.loudness->maxMomentaryLufs = -INFINITY;
    report.loudness->shortTerm.assign(report.loudness->shortTerm.size(), std::nullopt);
    // The one infinite value left among empty ones still leaves nothing to draw, per the sentence
    // expected below.
    report.loudness->shortTerm[40] = INFINITY;
    ApplyVerificationRules(report);
    const std::string page = ReportPageHtml(Job(), report);
    EXPECT_FALSE(HasNonNumber(page));
    EXPECT_NE(page.find("<td class=\"flag\">silence</td>"), std::string::npos) << "the silent channel's peak";
    EXPECT_NE(Strip(page, "LFE").find(">silence throughout<"), std::string::npos);
    EXPECT_NE(page.find("Silence throughout: no short-term loudness to draw."), std::string::npos);

    // When every true peak is -infinity there is no largest peak to name, and the page must say
    // so.
    VerificationReport quiet = Measured();
    for (ChannelFigures& channel : quiet.channels)
        channel.truePeakDbtp = -INFINITY;
    EXPECT_NE(ReportPageHtml(Job(), quiet).find("silence in every channel"), std::string::npos);
}

TEST(ReportPage, VerdictComesFirstAndNamesEveryWarning) {
    VerificationReport good = Measured();
    VerificationReport bad = Measured();
    bad.channels[0].clipped = 12;
    bad.channels[2].spans[5].rmsDbfs = bad.channels[2].spans[5].peakDbfs = -INFINITY;
    ApplyVerificationRules(bad);
    // Clipping in L and one silent span in C: exactly two warnings, the count the badge is
    // expected to print.
    ASSERT_EQ(bad.warnings.size(), 2u);
    const struct {
        const char* name;
        const VerificationReport& report;
        const char* kind;
        const char* badge;
    } cases[] = {
        {"all present", good, "good", "No problems found"},
        {"clipped and a dropout", bad, "bad", "2 warnings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = ReportPageHtml(Job(), c.report);
        const std::string verdict = Part(page, "<section class=\"verdict", "</section>");
        // The verdict section must come before the job section in the page.
        EXPECT_LT(page.find("<section class=\"verdict"), page.find("<section id=\"job\""));
        // The class is read from the section's own tag, as "verdict good" or "verdict bad".
        EXPECT_EQ(verdict.find(std::string("<section class=\"verdict ") + c.kind + "\""), 0u);
        EXPECT_NE(verdict.find(c.badge), std::string::npos);
        EXPECT_NE(verdict.find(VerificationSummary(c.report)), std::string::npos);
        for (const std::string& warning : c.report.warnings)
            EXPECT_NE(verdict.find("<li>" + warning + "</li>"), std::string::npos) << warning;
    }
}

TEST(ReportPage, TheJobsFacts) {
    const struct {
        const char* name;
        std::function<void(JobDescription&, VerificationReport&)> change;
        std::vector<const char*> says;
    } cases[] = {
        {"DRC chosen for AC-3, which takes none",
         [](JobDescription& job, VerificationReport&) { job.drc = true; },
         {"on as chosen; the decoder was told to keep DRC off"}},
        {"an RF64 header that matches",
         [](JobDescription& job, VerificationReport& report) {
             job.rf64 = true;
             // The six values echo the layout's count and mask on both sides, so the page reports
             // a match.
             report.header = HeaderCheck{true, 6, 0x60F, 6, 0x60F, ""};
         },
         {"one RF64 file", "6 channels, mask 0x60F: matches the layout"}},
        {"an RF64 header that does not",
         [](JobDescription& job, VerificationReport& report) {
             job.rf64 = true;
             // Eight channels and a different mask on the file's side must be flagged and give
             // both pairs.
             report.header = HeaderCheck{true, 8, 0x63F, 6, 0x60F, ""};
         },
         {"<span class=\"flag\">8 channels, mask 0x63F; the layout has 6, mask 0x60F</span>"}},
        {"sizes, a long job and files left by an earlier one",
         [](JobDescription& job, VerificationReport&) {
             // Five billion is above 4,294,967,295, so the printed size also shows the value was
             // not cut to 32 bits.
             job.inputBytes = 5000000000;
             // 3725.4 s is 1 h, 2 min and 5.4 s, expected as "1:02:05"; a short job such as 12.34
             // s prints as "12.3 s".
             job.elapsedSeconds = 3725.4;
             job.notWritten = {"C:\\out\\movie.07_X.wav"};
         },
         {"(5,000,000,000 bytes)", "<td>1:02:05</td>", "(1,000 bytes)", "Left as they were", "movie.07_X.wav"}},
        {"a short job",
         [](JobDescription& job, VerificationReport&) { job.elapsedSeconds = 12.34; },
         {"<td>12.3 s</td>", "<td>0:10:00.00</td>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobDescription job = Job();
        VerificationReport report = Measured();
        c.change(job, report);
        const std::string facts = Part(ReportPageHtml(job, report), "<section id=\"job\"", "</section>");
        for (const char* text : c.says)
            EXPECT_NE(facts.find(text), std::string::npos) << text;
    }
}

TEST(ReportPage, OneRowPerChannelInLayoutOrder) {
    const char* const names[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"};
    VerificationReport report = Measured();
    // The seven new channels copy L, spans and file included, and differ only in name and index.
    report.channels.resize(12, report.channels[0]);
    for (size_t i = 0; i < 12; ++i) {
        report.channels[i].name = names[i];
        report.channels[i].index = i;
    }
    // An unreadable channel keeps its row and its place.
    report.channels[7].read = false;
    // A channel without a name is shown by its 1-based position: index 10 becomes "channel 11".
    report.channels[10].name.clear();
    ApplyVerificationRules(report);
    const std::string page = ReportPageHtml(Job(), report);
    std::vector<std::string> expected(std::begin(names), std::end(names));
    expected[10] = "channel 11";
    EXPECT_EQ(RowNames(page), expected);
    EXPECT_NE(page.find("(12 channels)"), std::string::npos);
}

TEST(ReportPage, TheRowsSayWhatTheRulesFound) {
    VerificationReport report = Measured();
    // L measures -40 against an input of -20 and R the opposite, so the rules find them swapped
    // with each other.
    report.channels[0].comparedRmsDbfs = -40;
    report.channels[1].comparedRmsDbfs = -20;
    report.channels[0].inputRmsDbfs = -20;
    report.channels[1].inputRmsDbfs = -40;
    // C at -50 against its input's -30 is expected as "misrouted"; the apostrophe in "input's"
    // appears escaped as &#39;.
    report.channels[2].comparedRmsDbfs = -50;
    report.channels[4].whileWritten = WhileWritten::Truncated;
    report.channels[4].durationSeconds = 300;
    for (size_t s = 0; s < report.spans.size(); ++s) {
        // Rs has offset 3 in the first ten spans and 4 in the other ten, so it varies; LFE has 2
        // throughout, so it is steady.
        report.channels[5].spans[s].offset = s < 10 ? 3 : 4;
        report.channels[3].spans[s].offset = 2;
    }
    ApplyVerificationRules(report);
    const std::string body = Part(ReportPageHtml(Job(), report), "<tbody>", "</tbody>");
    // Each row is cut from its "<tr" to its "</tr>", so the checks below only see that row's own
    // cells.
    const std::vector<std::string> rows = [&] {
        std::vector<std::string> found;
        for (size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at + 1))
            found.push_back(body.substr(at, body.find("</tr>", at) - at));
        return found;
    }();
    // One row per channel of the 5.1 layout.
    ASSERT_EQ(rows.size(), 6u);
    const struct {
        size_t row;
        std::vector<const char*> says;
    } cases[] = {
        {0, {"swapped with R"}},
        {1, {"swapped with L"}},
        {2, {"misrouted: RMS -50.0 against the input&#39;s -30.0"}},
        {3, {"+2, steady", "matches"}},
        {4, {"truncated", "0:05:00.00 (short)"}},
        {5, {"+3, varies"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each of the six channels has something the rules report, so every row must open with the
        // warn class.
        EXPECT_EQ(rows[c.row].rfind("<tr class=\"warn\">", 0), 0u);
        for (const char* text : c.says)
            EXPECT_NE(rows[c.row].find(text), std::string::npos) << text;
    }
}

TEST(ReportPage, StripsMarkTheComparedSpansAndEachChannelsFaults) {
    VerificationReport report = Measured();
    // Spans 4 and 5 are adjacent and 12 stands alone, so the rules should join them into two
    // faults.
    for (const size_t s : {4, 5, 12})
        report.channels[2].spans[s].rmsDbfs = report.channels[2].spans[s].peakDbfs = -INFINITY;
    ApplyVerificationRules(report);
    // Two faults, not three, shows that the adjacent spans were joined into one.
    ASSERT_EQ(report.channels[2].spanFaults.size(), 2u);
    const std::string page = ReportPageHtml(Job(), report);

    // One "compared" rect is drawn per span, and its x is where the span starts.
    const std::vector<double> marks = Attributes(page, "compared", "x");
    ASSERT_EQ(marks.size(), report.spans.size());
    // Spans are 30 s apart, so their marks should differ by the same amount, within a quarter unit
    // of rounding.
    for (size_t s = 1; s < marks.size(); ++s)
        EXPECT_NEAR(marks[s] - marks[s - 1], marks[1] - marks[0], 0.25) << "the spans are evenly apart";

    const std::string centre = Strip(page, "C");
    const std::vector<double> faults = Attributes(centre, "fault", "x");
    ASSERT_EQ(faults.size(), 2u);
    // A fault starts where its first span starts: the first at span 4, the second at span 12.
    EXPECT_NEAR(faults[0], marks[4], 0.15) << "the fault starts where its first span does";
    EXPECT_NEAR(faults[1], marks[12], 0.15);
    // The joined fault runs from the start of span 4 to the end of span 5, so it is wider than one
    // span's mark.
    EXPECT_GT(Attributes(centre, "fault", "width")[0], Attributes(page, "compared", "width")[4])
        << "two spans and the gap between them";
    // Span 4 starts at 135 s (0:02:15) and span 5 ends at 168 s (0:02:48), the bounds of the first
    // fault.
    EXPECT_NE(centre.find("<title>C silent 0:02:15-0:02:48</title>"), std::string::npos);
    for (const char* other : {"L", "R", "LFE", "Ls", "Rs"})
        EXPECT_EQ(Strip(page, other).find("class=\"fault\""), std::string::npos) << other;

    VerificationReport uncompared = Measured();
    // The spans stay in the report, yet without a comparison none may be marked.
    uncompared.levelsCompared = false;
    EXPECT_TRUE(Attributes(ReportPageHtml(Job(), uncompared), "compared", "x").empty())
        << "no spans are marked where none were compared";
}

// The smallest y of a level path, where its loudest column is drawn.
double LoudestY(const std::string& strip) {
    // Relies on the level path being written as class then d, closed by "\"/>".
    const size_t start = strip.find("<path class=\"level\" d=\"");
    const std::string path = strip.substr(start, strip.find("\"/>", start) - start);
    // SVG y grows downward, so the smallest y of the path's V commands is its loudest point; 1e9
    // is returned if the path has no V.
    double top = 1e9;
    for (size_t at = path.find('V'); at != std::string::npos; at = path.find('V', at + 1))
        top = std::min(top, std::stod(path.substr(at + 1)));
    return top;
}

// Three hours of twelve channels with a level every second, a short-term loudness every second, spans every 30 s and
// many faults: the series are far longer than the picture is wide.
TEST(ReportPage, ThreeHoursOfTwelveChannelsStaySmall) {
    VerificationReport report;
    report.inputDurationSeconds = 3 * 3600;
    report.levelsCompared = true;
    report.stripSeconds = 1;
    // Starts from 15 to 10785 s give 360 spans.
    for (double start = 15; start + 3 < report.inputDurationSeconds; start += 30)
        report.spans.push_back({start, start + 3});
    for (size_t i = 0; i < 12; ++i) {
        ChannelFigures channel;
        channel.name = "Ch" + std::to_string(i);
        channel.index = i;
        channel.read = true;
        channel.peakDbfs = -1;
        channel.rmsDbfs = -30;
        channel.truePeakDbtp = -0.5;
        channel.durationSeconds = report.inputDurationSeconds;
        // 10800 points per channel, cycling through -40 to -28 and shifted by the channel's index.
        for (int t = 0; t < 3 * 3600; ++t)
            channel.levelStrip.push_back(-40.0 + (t * 7 + static_cast<int>(i)) % 13);
        channel.inputRmsDbfs = channel.comparedRmsDbfs = -30;
        for (size_t s = 0; s < report.spans.size(); ++s) {
            SpanLevel level;
            level.inputRmsDbfs = -30;
            // Every third span is silent, so no two silent spans are adjacent and none are joined:
            // 360 / 3 gives 120 faults per channel.
            level.rmsDbfs = level.peakDbfs = s % 3 == 0 ? -INFINITY : -30;
            level.complete = true;
            channel.spans.push_back(level);
        }
        report.channels.push_back(channel);
    }
    // One loud second in hours of quiet must still show once thinned.
    report.channels[5].levelStrip[5000] = -3;
    LoudnessFigures loudness;
    loudness.integratedLufs = -23;
    for (int t = 3; t <= 3 * 3600; ++t)
        loudness.shortTerm.push_back(-23.0 + t % 11);
    report.loudness = loudness;
    ApplyVerificationRules(report);
    // 120 faults confirms that isolated silent spans stay separate, so the page has many fault
    // rects to draw.
    ASSERT_EQ(report.channels[0].spanFaults.size(), 120u);

    const std::string page = ReportPageHtml(Job(), report);
    RecordProperty("bytes", static_cast<int>(page.size()));
    // The size limit keeps hours of series from writing one element or number per second.
    EXPECT_LT(page.size(), 600u * 1024);
    const std::string strip = Strip(page, "Ch5");
    // Counts every 'H' in the strip, meaning the path's horizontal steps, which must not exceed
    // about one per pixel.
    const size_t steps = static_cast<size_t>(std::count(strip.begin(), strip.end(), 'H'));
    EXPECT_LE(steps, 1000u) << "one step per pixel at most";
    // The lane rect's y is the top of the strip, which is drawn 24 units tall.
    const double top = Attributes(strip, "lane", "y")[0];
    // Maps y back to dB with the lane's top as 0 and its bottom as -60: y = top + 1.2 gives -60 +
    // 60·22.8/24 = -3. A thinning that averaged would place the loud second near the quiet -28 to
    // -40.
    EXPECT_NEAR(-60 + 60 * (top + 24 - LoudestY(strip)) / 24, -3, 2.5) << "each pixel draws the loudest it covers";
}

TEST(ReportPage, DialnormAgainstTheIntegratedLoudness) {
    const struct {
        const char* name;
        DialnormFigures dialnorm;
        std::optional<double> integrated;
        const char* says;
    } cases[] = {
        {"louder than it says", {-27, -27, -27}, -22.96, "is 4.0 LU louder than it says."},
        {"quieter than it says", {-20, -20, -20}, -24.5, "is 4.5 LU quieter than it says."},
        {"as it says", {-24, -24, -24}, -24.02, "the integrated loudness, -24.0 LUFS, matches it."},
        {"changing",
         {-27, -31, -24},
         -23,
         "It changes within the file, from -31 to -24 dB; the figure above is the "
         "first."},
        {"no integrated loudness", {-27, -27, -27}, std::nullopt, "nothing to hold it against"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = Measured();
        report.dialnorm = c.dialnorm;
        // Cases pair -27 with -22.96 (4.04 LU louder, printed 4.0) and -20 with -24.5 (4.5 LU
        // quieter); -24.02 against -24 prints as a match.
        report.loudness->integratedLufs = c.integrated;
        const std::string page = Unescaped(ReportPageHtml(Job(), report));
        // The page states the first of the three dialnorm values; the changing case gives the
        // other two as a range.
        EXPECT_NE(page.find("The stream's dialnorm is " + std::to_string(c.dialnorm.first) + " dB"), std::string::npos);
        EXPECT_NE(page.find(c.says), std::string::npos) << c.says;
    }
}

TEST(ReportPage, LoudnessFiguresAndTheLargestTruePeak) {
    // Measured() as it is: -24 integrated, 8 LU range, -14 momentary, -17 short-term, L's -5.5
    // dBTP and a dialnorm of -27.
    const std::string page = ReportPageHtml(Job(), Measured());
    const std::string loudness = Part(page, "<section id=\"loudness\"", "</section>");
    // Each number is followed by its unit span, so a figure printed without its unit does not
    // match.
    for (const char* text : {"-24.0 <span class=\"unit\">LUFS", "8.0 <span class=\"unit\">LU", "-14.0", "-17.0",
                             "-5.5 <span class=\"unit\">dBTP", "largest, in L", "-27 <span class=\"unit\">dB",
                             "L 1.00, R 1.00, C 1.00, Ls 1.41, Rs 1.41. Not counted: LFE."})
        EXPECT_NE(loudness.find(text), std::string::npos) << text;
    // The reference line marks the integrated loudness on the short-term graph.
    const std::string graph = Part(page, "aria-label=\"Short-term loudness over time\"", "</svg>");
    EXPECT_NE(graph.find("class=\"reference\""), std::string::npos);
    EXPECT_NE(graph.find("integrated -24.0 LUFS"), std::string::npos);
    // Ticks at 0:00:00, 0:02:00 and 0:10:00 cover the whole 600 s, and the level axis shows -20
    // and -30.
    for (const char* tick : {">0:00:00<", ">0:02:00<", ">0:10:00<", ">-20<", ">-30<"})
        EXPECT_NE(graph.find(tick), std::string::npos) << tick;
}

} // namespace
