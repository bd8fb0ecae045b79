/*
 * Drives the main window's input page through the four ways of choosing a file and checks what the
 * page shows afterwards. The four ways are the input Browse button, a double-click on the progress
 * list, a drop on the page and a drop on the main window. Choose either queues an answer in
 * FileDialogCapture or builds a drop block with MakeDrop, sends the message, then pumps the queue,
 * so each check reads the page only after the choice has been handled. MessageBoxCapture records
 * the boxes raised while it lives, which lets each case check their captions, texts and owners.
 * Fixtures are taken from the OMBRIVOX_FIXTURES folder as drive Z: paths built by Fixture.
 */
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "support/file_dialog_capture.h"
#include "support/message_box_capture.h"
#include "support/page_fixture.h"
#include "support/test_folder.h"

namespace {

// Turns the forward slashes of the fixture folder into backslashes, widens each byte into one wide
// character, and puts the path on drive Z:.
std::wstring Fixture(const char* name) {
    std::string path = std::string(OMBRIVOX_FIXTURES) + "/" + name;
    for (auto& c : path)
        c = c == '/' ? '\\' : c;
    return L"Z:" + std::wstring(path.begin(), path.end());
}

// Builds what Explorer hands a window when files are dropped on it.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
    // chars starts at 1 for the empty name that ends the list, and each file adds its length plus
    // its own terminator; for {"a.ac3"} this gives 1 + 6 = 7 wide characters after the header.
    size_t chars = 1;
    for (const auto& file : files)
        chars += file.size() + 1;
    // GHND zero-fills the block, so every terminator, including the final one, is already in place
    // and the loop copies only characters. The returned handle is released by the window that
    // receives it, which EveryDropIsReleasedWhereverItLands checks.
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the start of the block to the first name, which here follows the
    // header directly; fWide marks the names as wide characters.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    for (const auto& file : files) {
        file.copy(names, file.size());
        // Steps past the name and its already zeroed terminator without writing it.
        names += file.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Keeps the part of each combo item before " - ", so "5.1 - L, R, C, LFE, Ls, Rs" gives "5.1"; an
// item without the separator is kept whole, because find returns npos.
std::vector<std::wstring> Labels(HWND box) {
    std::vector<std::wstring> labels;
    for (const auto& text : ComboTexts(box))
        labels.push_back(text.substr(0, text.find(L" - ")));
    return labels;
}

// A drop on the status bar reaches the main window, which has WS_EX_ACCEPTFILES while the status bar has not.
enum class Way { Browse, DoubleClick, Drop, DropOnMainWindow };

// Adds Choose, which picks a file by one of the four ways and then pumps messages, so the page has
// finished with the choice before any check reads it.
class InputChoice : public MainWindowTest {
protected:
    void Choose(Way way, const std::wstring& path) {
        switch (way) {
        case Way::Browse: {
            // The capture answers the open dialog with path and lives only for this case, so a
            // later choice does not inherit the answer.
            FileDialogCapture dialogs({path});
            Click(IDC_INPUT_BROWSE);
            break;
        }
        case Way::DoubleClick: {
            FileDialogCapture dialogs({path});
            // A double-click inside the progress list opens the same file dialog as Browse; (20,
            // 30) is a client point within the list.
            SendMessageW(Page().progressList, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 30));
            break;
        }
        case Way::Drop:
            // The handle is not freed here: the receiving window releases it.
            SendMessageW(Page().hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
            break;
        case Way::DropOnMainWindow:
            SendMessageW(main, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
            break;
        }
        PumpMessages();
    }
};

// One accepted fixture and what the page must show for it: the combo labels, the selected label
// index, the progress list rows, and the kind and TrueHD presentation stored in the inspected
// choice.
struct Accepted {
    const char* fixture;
    std::vector<std::wstring> labels;
    int selected;
    std::vector<std::wstring> rows;
    InputKind kind;
    const wchar_t* presentation;
};

// Atmos inputs offer the whole Atmos table; index 7 is "7.1.4", which both Atmos fixtures expect
// to be selected.
const std::vector<std::wstring> kAtmosLabels = {L"2.0",   L"3.1",   L"5.1", L"5.1.2", L"5.1.4", L"7.1",  L"7.1.2",
                                                L"7.1.4", L"7.1.6", L"9.1", L"9.1.2", L"9.1.4", L"9.1.6"};
const std::vector<std::wstring> k51 = {L"L", L"R", L"C", L"LFE", L"Ls", L"Rs"};
const std::vector<std::wstring> k714 = {L"L",   L"R",   L"C",   L"LFE", L"Ls",  L"Rs",
                                        L"Lrs", L"Rrs", L"Ltf", L"Rtf", L"Ltr", L"Rtr"};

// The AC-3 5.1 fixture offers the AC-3 layouts up to "5.1" and selects it at index 7, whether it
// is a raw stream or inside Matroska. TrueHD 5.1 offers "2.0" and "5.1". The presentation column
// is "2" for the stereo stream and "6" for the others.
const Accepted kAccepted[] = {
    {"ac3-5.1side.ac3", {L"2.0", L"2.1", L"3.0", L"3.1", L"4.0", L"4.1", L"5.0", L"5.1"}, 7, k51, InputKind::Ac3, L"6"},
    {"ac3-5.1side.mka", {L"2.0", L"2.1", L"3.0", L"3.1", L"4.0", L"4.1", L"5.0", L"5.1"}, 7, k51, InputKind::Ac3, L"6"},
    {"eac3-stereo.eac3", {L"2.0"}, 0, {L"L", L"R"}, InputKind::Ac3, L"2"},
    {"truehd-5.1side.thd", {L"2.0", L"5.1"}, 1, k51, InputKind::TrueHd, L"6"},
    {"truehd-atmos.thd", kAtmosLabels, 7, k714, InputKind::TrueHdAtmos, L"6"},
    {"eac3-atmos.eac3", kAtmosLabels, 7, k714, InputKind::Eac3Atmos, L"6"},
};

TEST_F(InputChoice, AcceptedInputsOfferTheirLayoutsByEveryWay) {
    // Every way is tried on every fixture, one after another on the same window, so each case
    // starts from the page the previous case left.
    for (const Way way : {Way::Browse, Way::DoubleClick, Way::Drop, Way::DropOnMainWindow}) {
        for (const auto& c : kAccepted) {
            SCOPED_TRACE(testing::Message() << c.fixture << " way " << static_cast<int>(way));
            MessageBoxCapture boxes;
            const std::wstring path = Fixture(c.fixture);
            Choose(way, path);
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_EQ(Labels(Item(IDC_CHANNELS)), c.labels);
            EXPECT_EQ(Page().SelectedLayoutIndex(), c.selected);
            EXPECT_EQ(RowNames(Page().progressList), c.rows);
            // Every row must show state image 2 after an accepted choice.
            for (const auto& row : Rows(Page().progressList))
                EXPECT_EQ(row.stateImage, 2u);
            ASSERT_TRUE(Page().InputAccepted());
            EXPECT_EQ(Page().Inspected()->path, path);
            EXPECT_EQ(Page().Inspected()->choice.decision.kind, c.kind);
            EXPECT_EQ(Page().Inspected()->choice.truehdPresentation, c.presentation);
            EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), path);
            // The output path is the input path with its last extension replaced by ".wavs", and
            // the controls that need an output become enabled.
            EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), path.substr(0, path.rfind(L'.')) + L".wavs");
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
                EXPECT_TRUE(Enabled(id)) << id;
        }
    }
}

TEST_F(InputChoice, FiveOneSideAc3CarriesItsChannelMask) {
    Choose(Way::Browse, Fixture("ac3-5.1side.ac3"));
    // FL FR FC LFE SL SR
    ASSERT_TRUE(Page().InputAccepted());
    // 0x1 + 0x2 + 0x4 + 0x8 + 0x200 + 0x400 = 0x60F, one speaker bit of WAVEFORMATEXTENSIBLE for
    // each of the six channels.
    EXPECT_EQ(Page().Inspected()->choice.inputChannelMask, 0x60Fu);
}

// A fixture and the caption and text of the single box it must raise.
struct Rejected {
    const char* fixture;
    const wchar_t* caption;
    const wchar_t* text;
};

// The classification rejections use the caption "ERROR!", while text.ac3 fails in the media layer
// and gets "ERROR", as MediaFailuresAreToldInTheirOwnBox also expects.
const Rejected kRejected[] = {
    {"ac3-mono.ac3", L"ERROR!", L"Channel layout is not currently supported!"},
    {"mlp-stereo.mlp", L"ERROR!", L"Unsupported file format at the moment!"},
    {"flac-stereo.flac", L"ERROR!", L"Unsupported file format at the moment!"},
    {"text.ac3", L"ERROR", L"Cannot find stream information!"},
};

TEST_F(InputChoice, RejectedInputsKeepTheOfferedLayouts) {
    for (const auto& c : kRejected) {
        SCOPED_TRACE(c.fixture);
        // Each case first makes a good choice, so there are layouts and rows to keep.
        Choose(Way::Browse, Fixture("ac3-5.1side.ac3"));
        ASSERT_TRUE(Page().InputAccepted());
        const auto labelsBefore = Labels(Item(IDC_CHANNELS));

        // The capture starts after the good choice, so only the rejection's box is counted.
        MessageBoxCapture boxes;
        Choose(Way::Browse, Fixture(c.fixture));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(Labels(Item(IDC_CHANNELS)), labelsBefore);
        EXPECT_EQ(RowNames(Page().progressList), k51) << "Browse keeps the earlier rows";
        // Nothing of the refused file, nor of the earlier one, is left for a job to be made of.
        EXPECT_FALSE(Page().InputAccepted());
        // The input field shows the refused file and OK stays enabled, even though no input is
        // accepted.
        EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), Fixture(c.fixture));
        EXPECT_TRUE(Enabled(IDC_OK));
    }
}

// A rejection is modal to the program's window (a child page hands ownership to its top-level window); the
// media layer's own failures have no owner.
TEST_F(InputChoice, RejectionBoxesBelongToTheWindow) {
    MessageBoxCapture boxes;
    Choose(Way::Browse, Fixture("ac3-mono.ac3"));
    Choose(Way::Browse, Fixture("text.ac3"));
    // Boxes are recorded in call order, so index 0 is the mono file's box and index 1 is the box
    // for text.ac3.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].owner, main);
    EXPECT_EQ(boxes.boxes()[1].owner, nullptr);
}

TEST_F(InputChoice, DropEmptiesTheListAndTakesOnlyTheFirstFile) {
    MessageBoxCapture boxes;
    const std::vector<std::wstring> files = {Fixture("ac3-mono.ac3"), Fixture("ac3-5.1side.ac3"),
                                             Fixture("eac3-stereo.eac3")};
    // Only files[0], the rejected mono stream, is inspected; the two good files after it raise no
    // box and do not reach the input field.
    SendMessageW(Page().hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)), 0);
    PumpMessages();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, L"Channel layout is not currently supported!");
    // This differs from RejectedInputsKeepTheOfferedLayouts, where a rejected Browse keeps the
    // earlier rows.
    EXPECT_TRUE(RowNames(Page().progressList).empty()) << "a rejected drop leaves the list empty";
    EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), files[0]);
}

// Windows hands over paths as long as the \\?\ form allows; the page takes them whole, however long.
TEST_F(InputChoice, ALongDroppedPathIsTakenWhole) {
    const std::wstring root = FreshTestFolder(L"ombrivox-deep-");
    for (const size_t length : {600, 1500, 4000}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        // Folder components of 200 characters are added while a separator, one more component, a
        // separator and a 20-character leaf still fit within length. Each component repeats one
        // letter picked by the folder's current size mod 26. For a root of 40 characters and a
        // length of 600, the folder grows to 241 and then 442 characters, and stops because 442 +
        // 222 > 600.
        std::wstring folder = root;
        // Names of 200 characters: a component ends at 255.
        while (folder.size() + 1 + 200 + 1 + 20 <= length)
            folder += L"\\" + std::wstring(200, static_cast<wchar_t>(L'a' + folder.size() % 26));
        // The leaf fills the rest: with that 442-character folder it is 600 − 442 − 1 − 4 = 153
        // 'm's plus ".ac3", so the path is exactly 600 characters long.
        const std::wstring name = std::wstring(length - folder.size() - 1 - 4, L'm') + L".ac3";
        const std::wstring path = folder + L"\\" + name;
        ASSERT_EQ(path.size(), length);
        ASSERT_TRUE(kavrel::CreateFolders(folder));
        // The destination is longer than MAX_PATH, so it is given in long-path form, while the
        // path that is dropped stays in plain form.
        ASSERT_TRUE(CopyFileW(Fixture("ac3-5.1side.ac3").c_str(), kavrel::LongPathForm(path).c_str(), FALSE));

        MessageBoxCapture boxes;
        Choose(Way::Drop, path);
        EXPECT_TRUE(boxes.boxes().empty()) << (boxes.boxes().empty() ? "" : ToUtf8(boxes.boxes()[0].text));
        EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), path);
        // Cutting the last four characters, ".ac3", gives the base of the output name.
        EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), path.substr(0, path.size() - 4) + L".wavs");
        ASSERT_TRUE(Page().InputAccepted());
        EXPECT_EQ(Page().Inspected()->path, path);
        EXPECT_EQ(RowNames(Page().progressList), k51);
    }
    // The tree holds paths beyond MAX_PATH, so it is also removed through the long-path form.
    RemoveTree(kavrel::LongPathForm(root));
}

// The media layer only says why an input cannot be read; the page tells it in the box it always had: owner-less,
// captioned "ERROR", its text as the media layer gives it.
TEST_F(InputChoice, MediaFailuresAreToldInTheirOwnBox) {
    const struct {
        const char* fixture;
        const wchar_t* text;
    } cases[] = {
        {"no-such-file.ac3", L"Cannot open input file!"},
        {"text.bin", L"Cannot open input file!"},
        {"empty.ac3", L"Cannot find stream information!"},
        {"video-only.mkv", L"Cannot find any audio stream!"},
        {"undecodable.wav", L"Failed to find decoder for stream!"},
    };
    // Browse and Drop both reach the same media checks and must raise the same box.
    for (const Way way : {Way::Browse, Way::Drop}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.fixture << " way " << static_cast<int>(way));
            MessageBoxCapture boxes;
            // The dialog's own check that the file exists would refuse the missing one before the page sees it.
            Choose(std::string(c.fixture) == "no-such-file.ac3" ? Way::Drop : way, Fixture(c.fixture));
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].caption, L"ERROR");
            EXPECT_EQ(boxes.boxes()[0].text, c.text);
            EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
            EXPECT_FALSE(Page().InputAccepted());
            // The system's reason, which the box's text has no room for, goes to the status bar.
            const std::wstring status = StatusText(main, 1);
            // Only two cases check the status text. The missing file must show the system's
            // not-found text for its own path, and text.bin any non-empty reason; the other cases
            // leave the status unchecked.
            if (std::string(c.fixture) == "no-such-file.ac3") {
                EXPECT_EQ(status, kavrel::SystemErrorText(ERROR_FILE_NOT_FOUND, Fixture(c.fixture)));
            } else if (std::string(c.fixture) == "text.bin") {
                EXPECT_FALSE(status.empty()) << "FFmpeg's reason";
            }
        }
    }
}

TEST_F(InputChoice, EveryDropIsReleasedWhereverItLands) {
    // A fresh handle is dropped on the page and then on the main window.
    for (const HWND target : {Page().hwnd, main}) {
        MessageBoxCapture boxes;
        const HDROP drop = MakeDrop({Fixture("eac3-stereo.eac3")});
        SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        PumpMessages();
        // GlobalSize returns 0 for a handle that has been freed, so 0 shows that the receiver
        // released the drop.
        EXPECT_EQ(GlobalSize(drop), 0u) << "DragFinish freed it, on "
                                        << (target == main ? "the main window" : "the page");
    }
}

TEST_F(InputChoice, OutputNameReplacesOnlyTheLastExtension) {
    // Only a dot in the last path component counts as an extension: "D:\a.b\movie" gains ".wavs"
    // instead of being cut at the folder's dot, and "my.movie.eac3" loses only ".eac3".
    const struct {
        const wchar_t* input;
        const wchar_t* output;
    } cases[] = {
        {L"D:\\a\\movie.thd", L"D:\\a\\movie.wavs"},
        {L"D:\\a.b\\movie", L"D:\\a.b\\movie.wavs"},
        {L"D:\\a\\my.movie.eac3", L"D:\\a\\my.movie.wavs"},
    };
    for (const auto& c : cases) {
        MessageBoxCapture boxes;
        // None of these files exists, so each drop also raises the open failure; the input and
        // output fields are filled all the same.
        Choose(Way::Drop, c.input);
        EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), c.input);
        EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), c.output);
        ASSERT_EQ(boxes.boxes().size(), 1u) << "a missing file is reported";
        EXPECT_EQ(boxes.boxes()[0].text, L"Cannot open input file!");
    }
}

TEST_F(InputChoice, CancelledDoubleClickDialogChangesNothing) {
    // With no answer queued, the capture cancels the dialog.
    FileDialogCapture dialogs;
    SendMessageW(Page().progressList, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 30));
    PumpMessages();
    // Exactly one dialog opened, and after the cancel the input stays empty and OK stays disabled.
    EXPECT_EQ(dialogs.titles().size(), 1u);
    EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), L"");
    EXPECT_FALSE(Enabled(IDC_OK));
}

// Windows keeps the current folder open: left in the media's folder, it could not be renamed nor its drive ejected.
TEST_F(InputChoice, EveryFileDialogLeavesTheCurrentFolderWhereItWas) {
    // The process's current folder is saved so it can be restored for the tests that follow.
    const std::wstring before = CurrentFolder();
    const std::wstring start = FreshTestFolder(L"ombrivox-start-");
    const std::wstring media = FreshTestFolder(L"ombrivox-media-");
    ASSERT_TRUE(CopyFileW(Fixture("ac3-5.1side.ac3").c_str(), (media + L"\\movie.ac3").c_str(), FALSE));
    // Starting from a known folder lets each case check that its dialog left it unchanged.
    ASSERT_TRUE(SetCurrentDirectoryW(start.c_str()));
    const struct {
        const char* dialog;
        int button;
        std::wstring answer;
    } cases[] = {
        // The input first: it offers the output's Browse button.
        {"input", IDC_INPUT_BROWSE, media + L"\\movie.ac3"},
        {"output", IDC_OUTPUT_BROWSE, media + L"\\other.wavs"},
        // Not the launcher's name: a box says so, after the dialog has closed.
        {"DRP", IDC_DRP, media + L"\\movie.ac3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        MessageBoxCapture boxes;
        FileDialogCapture dialogs({c.answer});
        Click(c.button);
        PumpMessages();
        EXPECT_EQ(dialogs.titles().size(), 1u);
        // The current folder is still the start folder after the dialog, even though the dialog's
        // answer lies in the media folder.
        EXPECT_EQ(CurrentFolder(), start);
    }
    // The output dialog's answer reached the output field, which shows that the dialogs really
    // ran.
    EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), media + L"\\other.wavs") << "the dialogs did their work";
    // Restored before the removals, because start is still the current folder and Windows keeps it
    // open.
    SetCurrentDirectoryW(before.c_str());
    RemoveTree(start);
    RemoveTree(media);
}

} // namespace
