#pragma once

// Where the page is in a job's lifecycle. The one value that decides which commands run, wait or are refused and how
// the output controls stand; only MovePage changes it.
enum class PageState {
    Idle,          // no job
    Running,       // the job extracts or its launcher decodes
    ShowingResult, // the launcher's result box is up; the job waits for it
    Finishing,     // the job patches its header, measures or winds down after a stop; the page is free
    Starting,      // a new job waits for the last one to end, which it has been asked to do
    Closing,       // the window closes once the job has ended
};

enum class PageEvent {
    Ok,             // a job was prepared from the page
    Abort,          // the Abort button
    InputChosen,    // another input was inspected: the rows are no longer the job's
    LauncherEnded,  // the job's launcher phase is over
    ResultClosed,   // the result box is gone, or there was none to show
    JobEnded,       // the job's thread has ended
    CloseRequested, // the window is asked to close (after the user agreed, while a decode runs)
};

// What the page does on an event besides taking `next`.
struct PageMove {
    PageState next = PageState::Idle;
    bool startJob = false;    // start the prepared job now
    bool deferStart = false;  // keep the prepared job until the last one has ended
    bool dropPending = false; // forget a job kept for later
    bool stopJob = false;     // ask the job to stop
    bool showResult = false;  // show the launcher's result, when it has one
    bool closeWindow = false; // let the window close now
    bool refused = false;     // the command is not taken in this state
};

PageMove MovePage(PageState state, PageEvent event);

// The output box, its Browse button and OK.
bool OutputControlsEnabled(PageState state);

// A close request would end a decode the user has not seen the end of: ask first.
bool CloseNeedsConfirmation(PageState state);
