#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the console shows of a batch: one line per running file (its number, bar and name) and one for the whole
// batch. Redrawn in place on a console; redirected, each file's progress is a few whole lines that carry its number,
// so lines of files decoded at once stay readable when they interleave. Not thread-safe: the batch holds a lock.
class BatchBoard {
public:
    BatchBoard(size_t files, bool inPlace);

    // A file starts: its number (1-based) and name. Redirected, the line that ties the number to the name.
    std::optional<std::string> Start(size_t number, const std::string& name);
    // A launcher's new percentage, at `elapsedSeconds` into the batch; redirected, the line of a newly reached quarter.
    std::optional<std::string> Progress(size_t number, int percent, double elapsedSeconds);
    // A file has ended, whichever way; in place, the line it leaves above the board.
    std::optional<std::string> End(size_t number);

    // In place: the board's lines, running files in number order, then the batch's line, which tells the time left
    // once there is something to tell it by: a file decoded, or a launcher that has reported for kSteadySeconds.
    std::vector<std::string> Lines(double elapsedSeconds) const;
    // In place: whether enough time has passed since the last redraw; at most ten a second spare the launchers.
    bool RedrawDue(double elapsedSeconds);

    static constexpr double kRedrawInterval = 0.1;
    // A launcher's first seconds of progress mostly tell how long it took to start.
    static constexpr double kSteadySeconds = 3;

private:
    struct Running {
        size_t number = 0;
        std::string name;
        int percent = 0;
        bool reported = false;
        double progressSince = -1; // when the launcher first reported more than 0 %
        int shownStep = -1;        // redirected: the last quarter printed
    };
    std::string Tag(size_t number) const;
    std::vector<Running>::iterator Find(size_t number);

    size_t files;
    bool inPlace;
    size_t ended = 0;
    // Ended files that reached their launcher, and those that never did (refused, failed or skipped at once): these
    // took no decoding time, so they tell nothing about the time the others take.
    size_t endedDecoding = 0;
    size_t endedAtOnce = 0;
    std::vector<Running> running;
    double lastRedraw = -1;
};

// "[###############...............]  50%"
std::string BarText(int percent);

// "about 1:02:03 left" from the time so far and the share done (0 to 1); "" while too little is done to tell, and
// rather than "0:00:00" while work remains.
std::string TimeLeftText(double elapsedSeconds, double shareDone);
