#include "page/page_state.h"

#include <gtest/gtest.h>

namespace {

using S = PageState;
using E = PageEvent;

const S kStates[] = {S::Idle, S::Running, S::ShowingResult, S::Finishing, S::Starting, S::Closing};
const E kEvents[] = {E::Ok,           E::Abort,    E::InputChosen,   E::LauncherEnded,
                     E::ResultClosed, E::JobEnded, E::CloseRequested};

// What each move does, as a string of the actions taken: s start, d defer, p drop pending, x stop, r show the result,
// c close, ! refused.
std::string Actions(const PageMove& move) {
    std::string actions;
    if (move.startJob)
        actions += 's';
    if (move.deferStart)
        actions += 'd';
    if (move.dropPending)
        actions += 'p';
    if (move.stopJob)
        actions += 'x';
    if (move.showResult)
        actions += 'r';
    if (move.closeWindow)
        actions += 'c';
    if (move.refused)
        actions += '!';
    return actions;
}

TEST(PageState, EachStateTakesEachEventOneWay) {
    const struct {
        S from;
        E event;
        S to;
        const char* actions;
    } cases[] = {
        {S::Idle, E::Ok, S::Running, "s"},
        {S::Idle, E::CloseRequested, S::Idle, "c"},
        {S::Idle, E::Abort, S::Idle, ""},
        {S::Running, E::Ok, S::Running, "!"},
        {S::Running, E::Abort, S::Finishing, "x"},
        // Browsing for the next file leaves the decode running.
        {S::Running, E::InputChosen, S::Running, ""},
        {S::Running, E::LauncherEnded, S::ShowingResult, "r"},
        {S::Running, E::CloseRequested, S::Closing, "x"},
        // Under the result box the job waits for this thread: nothing may start, and a close waits for the box.
        {S::ShowingResult, E::Ok, S::ShowingResult, "!"},
        {S::ShowingResult, E::Abort, S::ShowingResult, "x"},
        {S::ShowingResult, E::InputChosen, S::ShowingResult, "x"},
        {S::ShowingResult, E::ResultClosed, S::Finishing, ""},
        {S::ShowingResult, E::CloseRequested, S::Closing, "x"},
        // Measuring belongs to the job, not to the page's wait: a new OK or input stops it and goes on.
        {S::Finishing, E::Ok, S::Starting, "dx"},
        {S::Finishing, E::InputChosen, S::Finishing, "x"},
        {S::Finishing, E::Abort, S::Finishing, "x"},
        {S::Finishing, E::LauncherEnded, S::ShowingResult, "r"},
        {S::Finishing, E::JobEnded, S::Idle, ""},
        {S::Finishing, E::CloseRequested, S::Closing, "x"},
        {S::Starting, E::Ok, S::Starting, "!"},
        {S::Starting, E::Abort, S::Finishing, "p"},
        {S::Starting, E::LauncherEnded, S::Starting, ""},
        {S::Starting, E::JobEnded, S::Running, "s"},
        {S::Starting, E::CloseRequested, S::Closing, "p"},
        {S::Closing, E::LauncherEnded, S::Closing, ""},
        {S::Closing, E::Ok, S::Closing, ""},
        {S::Closing, E::JobEnded, S::Idle, "c"},
    };
    for (const auto& c : cases) {
        const PageMove move = MovePage(c.from, c.event);
        EXPECT_EQ(move.next, c.to) << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
        EXPECT_EQ(Actions(move), c.actions) << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
    }
}

TEST(PageState, NoMoveStartsAJobBesideAnotherOrLosesOne) {
    for (const S from : kStates) {
        for (const E event : kEvents) {
            const PageMove move = MovePage(from, event);
            const std::string trace =
                std::to_string(static_cast<int>(from)) + " on " + std::to_string(static_cast<int>(event));
            // A job starts only when none is left: from Idle on OK, or when the last one has ended.
            if (move.startJob) {
                EXPECT_TRUE((from == S::Idle && event == E::Ok) || (from == S::Starting && event == E::JobEnded))
                    << trace;
            }
            // A job kept for later is kept only while the last one is being stopped.
            if (move.deferStart) {
                EXPECT_TRUE(move.stopJob && move.next == S::Starting) << trace;
            }
            // Leaving Starting other than by the start drops the kept job, or it would start behind the user's back.
            if (from == S::Starting && move.next != S::Starting && !move.startJob) {
                EXPECT_TRUE(move.dropPending) << trace;
            }
            // The window goes only when no job is left to wait for.
            if (move.closeWindow) {
                EXPECT_TRUE(from == S::Idle || (from == S::Closing && event == E::JobEnded)) << trace;
            }
            // Once closing, nothing but the job's end moves the page.
            if (from == S::Closing && event != E::JobEnded) {
                EXPECT_EQ(move.next, S::Closing) << trace;
                EXPECT_EQ(Actions(move), "") << trace;
            }
        }
    }
}

TEST(PageState, OutputControlsAndTheCloseQuestionFollowTheState) {
    const struct {
        S state;
        bool controls;
        bool ask;
    } cases[] = {
        {S::Idle, true, false},      {S::Running, false, true},   {S::ShowingResult, true, false},
        {S::Finishing, true, false}, {S::Starting, false, false}, {S::Closing, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputControlsEnabled(c.state), c.controls) << static_cast<int>(c.state);
        EXPECT_EQ(CloseNeedsConfirmation(c.state), c.ask) << static_cast<int>(c.state);
    }
}

} // namespace
