// The input changes between its inspection and OK: the job must end in an error, never in a success over what is
// left, and leave no output behind that looks finished.
#include "job/job_fixture.h"

namespace {

TEST_F(DecodeJobTest, InputChangedAfterInspectionEndsInAnErrorWithNothingStale) {
    const std::string original = ReadAll(Tone(L"tone-5.1.ac3"));
    ASSERT_GT(original.size(), 2000u);
    const struct {
        const char* name;
        std::function<bool(const std::wstring&)> change;
    } changes[] = {
        {"replaced by text", [](const std::wstring& p) { return WriteAll(p, std::string(5000, 'x')); }},
        {"emptied", [](const std::wstring& p) { return WriteAll(p, ""); }},
        {"cut inside its first frame", [&](const std::wstring& p) { return WriteAll(p, original.substr(0, 100)); }},
        {"deleted", [](const std::wstring& p) { return DeleteFileW(p.c_str()) != FALSE; }},
    };
    const std::wstring input = Output(L"movie.ac3");
    int number = 0;
    for (const bool rf64 : {false, true}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (rf64 ? ", RF64" : ", one file per channel"));
            ASSERT_TRUE(WriteAll(input, original));
            Drop(input);
            const std::wstring base = L"out" + std::to_wstring(++number);
            SetOutput(Output((base + L".wavs").c_str()));
            SetChecked(IDC_RF64, rf64);
            ASSERT_TRUE(c.change(input));

            const JobRun run = RunJob();
            ASSERT_TRUE(run.started);
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, L"Error！") << ToUtf8(run.boxes[0].text);
            EXPECT_FALSE(run.boxes[0].text.empty());
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
                EXPECT_TRUE(Enabled(id)) << id;
            for (const auto& row : Rows(Page().progressList))
                EXPECT_EQ(row.progress, 0);
            for (const auto& name : FileNames(folder)) {
                if (name.rfind(base + L".", 0) != 0)
                    continue;
                // The launcher may leave the files it opened; none may pass for a finished output.
                EXPECT_NE(name, base + L".report.json");
                const std::string left = ReadAll(Output(name.c_str()));
                EXPECT_LE(left.size(), DataOffset(left)) << ToUtf8(name) << " holds samples of a job that failed";
            }
            EXPECT_EQ(StatusText(main, 1), L"") << "no verification summary of a failed job";
        }
    }
}

} // namespace
