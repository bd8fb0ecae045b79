#include "page/page_state.h"

namespace {

PageMove To(PageState next) {
    PageMove move;
    move.next = next;
    return move;
}

PageMove Stopping(PageState next) {
    PageMove move = To(next);
    move.stopJob = true;
    return move;
}

PageMove Refused(PageState state) {
    PageMove move = To(state);
    move.refused = true;
    return move;
}

PageMove FromIdle(PageEvent event) {
    switch (event) {
    case PageEvent::Ok: {
        PageMove move = To(PageState::Running);
        move.startJob = true;
        return move;
    }
    case PageEvent::CloseRequested: {
        PageMove move = To(PageState::Idle);
        move.closeWindow = true;
        return move;
    }
    default:
        return To(PageState::Idle);
    }
}

PageMove FromRunning(PageEvent event) {
    switch (event) {
    case PageEvent::Ok:
        return Refused(PageState::Running);
    case PageEvent::Abort:
        return Stopping(PageState::Finishing);
    case PageEvent::LauncherEnded: {
        PageMove move = To(PageState::ShowingResult);
        move.showResult = true;
        return move;
    }
    case PageEvent::JobEnded:
        return To(PageState::Idle);
    case PageEvent::CloseRequested:
        return Stopping(PageState::Closing);
    default:
        // A new input leaves the decode running; its progress no longer reaches the rows.
        return To(PageState::Running);
    }
}

PageMove FromShowingResult(PageEvent event) {
    switch (event) {
    // The job waits for the box on this thread: another job cannot start, and nothing may wait for this one.
    case PageEvent::Ok:
        return Refused(PageState::ShowingResult);
    case PageEvent::Abort:
    case PageEvent::InputChosen:
        return Stopping(PageState::ShowingResult);
    case PageEvent::ResultClosed:
        return To(PageState::Finishing);
    case PageEvent::JobEnded:
        return To(PageState::Idle);
    case PageEvent::CloseRequested:
        // Carried out once the box is gone: the job then skips its measuring and ends.
        return Stopping(PageState::Closing);
    default:
        return To(PageState::ShowingResult);
    }
}

PageMove FromFinishing(PageEvent event) {
    switch (event) {
    case PageEvent::Ok: {
        PageMove move = Stopping(PageState::Starting);
        move.deferStart = true;
        return move;
    }
    case PageEvent::Abort:
    case PageEvent::InputChosen:
        return Stopping(PageState::Finishing);
    case PageEvent::LauncherEnded: {
        // A stop that came too late to end a launcher that had completed: its result still counts.
        PageMove move = To(PageState::ShowingResult);
        move.showResult = true;
        return move;
    }
    case PageEvent::JobEnded:
        return To(PageState::Idle);
    case PageEvent::CloseRequested:
        return Stopping(PageState::Closing);
    default:
        return To(PageState::Finishing);
    }
}

PageMove FromStarting(PageEvent event) {
    switch (event) {
    case PageEvent::Ok:
        return Refused(PageState::Starting);
    case PageEvent::Abort: {
        PageMove move = To(PageState::Finishing);
        move.dropPending = true;
        return move;
    }
    case PageEvent::JobEnded: {
        PageMove move = To(PageState::Running);
        move.startJob = true;
        return move;
    }
    case PageEvent::CloseRequested: {
        PageMove move = To(PageState::Closing);
        move.dropPending = true;
        return move;
    }
    default:
        // The last job's result is not shown: the user has moved on to the next one.
        return To(PageState::Starting);
    }
}

PageMove FromClosing(PageEvent event) {
    if (event != PageEvent::JobEnded)
        return To(PageState::Closing);
    PageMove move = To(PageState::Idle);
    move.closeWindow = true;
    return move;
}

} // namespace

PageMove MovePage(PageState state, PageEvent event) {
    switch (state) {
    case PageState::Idle:
        return FromIdle(event);
    case PageState::Running:
        return FromRunning(event);
    case PageState::ShowingResult:
        return FromShowingResult(event);
    case PageState::Finishing:
        return FromFinishing(event);
    case PageState::Starting:
        return FromStarting(event);
    case PageState::Closing:
        break;
    }
    return FromClosing(event);
}

bool OutputControlsEnabled(PageState state) {
    return state == PageState::Idle || state == PageState::ShowingResult || state == PageState::Finishing;
}

bool CloseNeedsConfirmation(PageState state) {
    return state == PageState::Running;
}
