// Writes the report page of the sample job to the file named, for looking at it in a browser (scripts/report-page).
#include <cstdio>
#include <fstream>

#include "sample_report.h"
#include "verify/report_page.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-page-sample OUTPUT.html\n");
        return 2;
    }
    const SampleReport sample = MakeSampleReport();
    std::ofstream file(argv[1], std::ios::binary);
    file << ReportPageHtml(sample.job, sample.report);
    file.close();
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
