// The input changes between its inspection and OK: the job must end in an error, never in a success over what is
// left, and leave no output behind that looks finished.
#include "job/job_fixture.h"

#include <picojson.h>

namespace {

// For each of the four changes, and for both output forms, an intact copy is dropped so that
// inspection accepts it, and then altered on disk before OK. The job therefore meets bytes that
// differ from what was inspected, in eight runs in all.
TEST_F(DecodeJobTest, InputChangedAfterInspectionEndsInAnErrorWithNothingStale) {
    // The intact bytes are read once and written back before every run, since each change destroys
    // them. The size check keeps the 100-byte cut shorter than the file, so that change truly
    // truncates it.
    const std::string original = ReadAll(Tone(L"tone-5.1.ac3"));
    ASSERT_GT(original.size(), 2000u);
    const struct {
        const char* name;
        // Each change reports whether it worked, so a failure to alter the file stops the run
        // instead of testing an unchanged input.
        std::function<bool(const std::wstring&)> change;
    } changes[] = {
        {"replaced by text", [](const std::wstring& p) { return WriteAll(p, std::string(5000, 'x')); }},
        {"emptied", [](const std::wstring& p) { return WriteAll(p, ""); }},
        {"cut inside its first frame", [&](const std::wstring& p) { return WriteAll(p, original.substr(0, 100)); }},
        {"deleted", [](const std::wstring& p) { return DeleteFileW(p.c_str()) != FALSE; }},
    };
    // One input path serves every run; WriteAll creates it afresh, so the runs after a "deleted"
    // change still find it.
    const std::wstring input = Output(L"movie.ac3");
    int number = 0;
    for (const bool rf64 : {false, true}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.name) + (rf64 ? ", RF64" : ", one file per channel"));
            ASSERT_TRUE(WriteAll(input, original));
            Drop(input);
            // The numbered base (out1, out2 and so on) keeps each run's leftovers apart, so the
            // scan below judges only the files of this run.
            const std::wstring base = L"out" + std::to_wstring(++number);
            SetOutput(Output((base + L".wavs").c_str()));
            SetChecked(IDC_RF64, rf64);
            // The change comes after the drop, so the page still holds an inspection of the intact
            // file when OK is pressed.
            ASSERT_TRUE(c.change(input));

            // started needs a new job object that is running, so a refusal before any start fails
            // here instead of passing as an error.
            const JobRun run = RunJob();
            ASSERT_TRUE(run.started);
            // Exactly one box: the error, with no success box before or after it.
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].caption, L"Error！") << ToUtf8(run.boxes[0].text);
            EXPECT_FALSE(run.boxes[0].text.empty());
            // The controls must come back so that the user can correct the input and try again.
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
                EXPECT_TRUE(Enabled(id)) << id;
            // No row may show progress, since nothing usable was decoded.
            for (const auto& row : Rows(Page().progressList))
                EXPECT_EQ(row.progress, 0);
            for (const auto& name : FileNames(folder)) {
                // rfind from position 0 is a prefix test, so names such as "out3.01_L.wav" are
                // checked while the input and other runs' files are skipped.
                if (name.rfind(base + L".", 0) != 0)
                    continue;
                // The launcher may leave the files it opened; none may pass for a finished output.
                EXPECT_NE(name, base + L".report.json");
                EXPECT_NE(name, base + L".report.html");
                // DataOffset gives the byte after the "data" tag and its 8-byte header, or the
                // whole size when there is no tag. For example, a tag at 36 gives 44, so a 44-byte
                // file passes while one of 45 bytes fails.
                const std::string left = ReadAll(Output(name.c_str()));
                EXPECT_LE(left.size(), DataOffset(left)) << ToUtf8(name) << " holds samples of a job that failed";
            }
            // No verification summary of a failed job; at most the word that what it left is incomplete.
            const std::wstring status = StatusText(main, 1);
            EXPECT_TRUE(status.empty() ||
                        status.rfind(L"Failed: its files are incomplete and named so: " + base + L".", 0) == 0)
                << ToUtf8(status);
        }
    }
}

} // namespace

namespace {

// A path typed into the Input box: the way a user who pastes a path in works.
class TypedInputTest : public DecodeJobTest {
protected:
    // This only sets the box text; the tests rely on OK, Enter or the focus leaving to make the
    // page inspect it.
    void Type(const std::wstring& text) { SetWindowTextW(Item(IDC_INPUT_PATH), text.c_str()); }
    // Enter as the program's message loop delivers it: the dialog manager turns it into IDOK for the main window.
    void PressEnter() {
        // The key message is built by hand and given to IsDialogMessageW, so the dialog manager
        // decides what Enter does, not the edit box.
        MSG message{Item(IDC_INPUT_PATH), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        IsDialogMessageW(main, &message);
        // Pumping delivers the command that the dialog manager posted.
        PumpMessages();
    }
    // The copy lands in the test folder, so outputs named after the input are written there; FALSE
    // allows overwriting.
    void CopyTone(const wchar_t* tone, const wchar_t* name) {
        ASSERT_TRUE(CopyFileW(Tone(tone).c_str(), Output(name).c_str(), FALSE));
    }
};

// A first job on the concert file leaves files that a misdirected second job could touch. Typing
// another path and pressing OK must only inspect it, and only a second OK decodes the typed file.
TEST_F(TypedInputTest, OkAfterTypingInspectsTheTypedFileAndStartsNothing) {
    CopyTone(L"tone-5.1.ac3", L"Concert (AC-3 5.1).ac3");
    CopyTone(L"tone-2.0.thd", L"Stereo (TrueHD 2.0).thd");
    Drop(Output(L"Concert (AC-3 5.1).ac3"));
    // at(0) makes a missing box fail the test instead of reading past the end.
    ASSERT_EQ(RunJob().boxes.at(0).caption, L"Success！");
    const std::wstring concertL = Output(L"Concert (AC-3 5.1).01_L.wav");
    // The concert's left channel is kept so the test can show later that the stereo job left it
    // alone.
    const std::string concertBefore = ReadAll(concertL);
    ASSERT_FALSE(concertBefore.empty());

    const std::wstring stereo = Output(L"Stereo (TrueHD 2.0).thd");
    Type(stereo);
    const JobRun first = RunJob();
    EXPECT_FALSE(first.started) << "OK must not start a job for an input nobody inspected";
    EXPECT_TRUE(first.boxes.empty());
    ASSERT_TRUE(Page().InputAccepted());
    EXPECT_EQ(Page().Inspected()->path, stereo);
    EXPECT_EQ(Page().Inspected()->choice.decision.kind, InputKind::TrueHd);
    // The rows and the output path now follow the typed file: its extension is replaced by .wavs.
    EXPECT_EQ(RowNames(Page().progressList), (std::vector<std::wstring>{L"L", L"R"}));
    EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), Output(L"Stereo (TrueHD 2.0).wavs"));

    const JobRun second = RunJob();
    ASSERT_TRUE(second.started);
    ASSERT_EQ(second.boxes.size(), 1u);
    EXPECT_EQ(second.boxes[0].caption, L"Success！") << ToUtf8(second.boxes[0].text);
    picojson::value report;
    // picojson::parse returns an empty string when the text parses.
    ASSERT_EQ(picojson::parse(report, ReadAll(Output(L"Stereo (TrueHD 2.0).report.json"))), "");
    EXPECT_EQ(report.get("kind").to_str(), "TrueHD");
    EXPECT_EQ(report.get("input").to_str(), ToUtf8(stereo));
    const Pcm right = ReadPcm(Output(L"Stereo (TrueHD 2.0).02_R.wav"));
    ASSERT_EQ(right.channels.size(), 1u);
    EXPECT_EQ(DominantTone(right.channels[0], right.sampleRate), 500);
    EXPECT_EQ(ReadAll(concertL), concertBefore) << "the earlier input's files are not this job's";
    // The earlier job's report must not mention the stereo input.
    EXPECT_EQ(ReadAll(Output(L"Concert (AC-3 5.1).report.json")).find("Stereo"), std::string::npos);
}

// Three ways of typing must each lead to the same inspection with no box: focus leaving, Enter,
// and a quoted path with spaces around it.
TEST_F(TypedInputTest, ATypedPathIsInspectedOnEnterOrWhenTheBoxLosesFocus) {
    const struct {
        const char* name;
        std::wstring typed;
        bool enter;
    } cases[] = {
        {"focus leaves", Output(L"typed.eac3"), false},
        {"Enter", Output(L"typed.eac3"), true},
        {"pasted as Explorer copies a path", L"  \"" + Output(L"typed.eac3") + L"\" ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window each time: nothing chosen yet, so OK starts disabled.
        TearDown();
        SetUp();
        CopyTone(L"tone-2.0.eac3", L"typed.eac3");
        ASSERT_FALSE(Enabled(IDC_OK));
        MessageBoxCapture boxes;
        // The focus starts in the box so that moving it away is a real loss of focus.
        SetFocus(Item(IDC_INPUT_PATH));
        Type(c.typed);
        if (c.enter)
            PressEnter();
        else
            SetFocus(Item(IDC_BITS));
        // Pumping lets any posted inspection and box run before the checks.
        PumpMessages();
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_TRUE(Page().InputAccepted());
        EXPECT_EQ(Page().Inspected()->path, Output(L"typed.eac3"));
        // The box itself is rewritten to the bare path, without the quotes and spaces.
        EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), Output(L"typed.eac3"));
        EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), Output(L"typed.wavs"));
        EXPECT_TRUE(Enabled(IDC_OK));
    }
}

// A missing typed file shows one box however often the focus leaves. It also displaces the earlier
// accepted input, so OK refuses and nothing is decoded.
TEST_F(TypedInputTest, AFileThatCannotBeOpenedIsToldOnceAndNoJobStarts) {
    CopyTone(L"tone-5.1.ac3", L"first.ac3");
    // An accepted first input lets the test show that a failed typed path does not leave it in
    // place.
    Drop(Output(L"first.ac3"));
    MessageBoxCapture boxes;
    SetFocus(Item(IDC_INPUT_PATH));
    Type(Output(L"missing.thd"));
    // The focus leaving starts the inspection of the missing path, which shows the one box.
    SetFocus(Item(IDC_BITS));
    PumpMessages();
    // The focus coming back and leaving again, with the same text, asks nothing more.
    SetFocus(Item(IDC_INPUT_PATH));
    SetFocus(Item(IDC_BITS));
    PumpMessages();
    EXPECT_EQ(boxes.boxes().size(), 1u);
    // Neither the missing path nor the earlier dropped file is now accepted.
    EXPECT_FALSE(Page().InputAccepted());

    // OK is refused before any job starts, with a box whose caption differs from a failed job's.
    const JobRun run = RunJob();
    EXPECT_FALSE(run.started);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, L"ERROR!");
    // No output exists for the earlier input or for the missing one.
    EXPECT_FALSE(Exists(Output(L"first.01_L.wav")));
    EXPECT_FALSE(Exists(Output(L"missing.01_L.wav")));
}

} // namespace
