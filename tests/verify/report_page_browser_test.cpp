// The report page as a real browser reads it: Debian's chromium, headless, loads the sample job's page from a file and
// prints the DOM it built, which must hold the verdict, the job's paths as they are and every channel in order.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_report.h"
#include "support/posix_program.h"
#include "verify/report_page.h"

namespace {

// A folder of its own for the page and chromium's profile, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "report-page-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path;
};

// Text as a DOM serializer writes it inside an element.
std::string Serialized(const std::string& text) {
    std::string html;
    for (const char c : text)
        html += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return html;
}

std::string Part(const std::string& dom, const std::string& marker, const std::string& close) {
    const size_t start = dom.find(marker);
    return start == std::string::npos ? std::string() : dom.substr(start, dom.find(close, start) - start);
}

// The text of each row's first cell, in order.
std::vector<std::string> RowHeads(const std::string& body) {
    std::vector<std::string> heads;
    for (size_t at = body.find("<tr"); at != std::string::npos; at = body.find("<tr", at + 1)) {
        const size_t start = body.find('>', body.find("<th", at)) + 1;
        heads.push_back(body.substr(start, body.find("</th>", start) - start));
    }
    return heads;
}

// Flags that keep a headless run to the one file: no profile of the user's, no first-run pages, no updates.
std::vector<std::string> Headless(const std::string& profile) {
    return {"--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + profile};
}

TEST(ReportPageInChromium, TheDomHoldsTheVerdictThePathsAndEveryChannel) {
    const std::string chromium = FindOnPath("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (Debian's chromium; scripts/test installs it)";
    const ProgramRun version = RunProgram(chromium, {"--version"}, true);
    if (!version.started || version.exitCode != 0)
        GTEST_SKIP() << "chromium cannot start: " << version.output;

    SampleReport sample = MakeSampleReport();
    // Characters a path can hold that mean something in HTML, on top of the sample's CJK, spaces and ampersands.
    sample.job.input = "D:\\电影\\<b>Harbour</b> & \"Lights\" 'x' <script>y</script>.eac3";
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string page = folder.path + "/report.html";
    std::ofstream(page, std::ios::binary) << ReportPageHtml(sample.job, sample.report);

    std::vector<std::string> arguments = Headless(folder.path + "/profile");
    arguments.insert(arguments.end(), {"--dump-dom", "file://" + page});
    const ProgramRun run = RunProgram(chromium, arguments, false);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0);
    const std::string& dom = run.output;
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;

    const std::string verdict = Part(dom, "id=\"verdict\"", "</section>");
    EXPECT_NE(verdict.find("<h1>" + Serialized(VerificationSummary(sample.report)) + "</h1>"), std::string::npos)
        << verdict;
    ASSERT_FALSE(sample.report.warnings.empty());
    for (const std::string& warning : sample.report.warnings)
        EXPECT_NE(verdict.find("<li>" + Serialized(warning) + "</li>"), std::string::npos) << warning;

    EXPECT_EQ(dom.find("<b>"), std::string::npos) << "the path's markup stayed text";
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    const std::string job = Part(dom, "id=\"job\"", "</section>");
    EXPECT_NE(job.find(Serialized(sample.job.input)), std::string::npos) << job;
    EXPECT_NE(job.find(Serialized(sample.job.outputs[0].file)), std::string::npos) << "CJK and & as they are";

    std::vector<std::string> names;
    for (const ChannelFigures& channel : sample.report.channels)
        names.push_back(Serialized(channel.name));
    EXPECT_EQ(RowHeads(Part(Part(dom, "id=\"channels\"", "</section>"), "<tbody>", "</tbody>")), names);
    for (const std::string& name : names)
        EXPECT_NE(dom.find("data-channel=\"" + name + "\""), std::string::npos) << "a strip for " << name;
}

} // namespace
