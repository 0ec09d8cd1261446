#pragma once
// Starting other programs (the viewer, associated programs): never through a
// shell, and waited for at most a moment.
#include <string>
#include <string_view>
#include <vector>

// The words of a command text: blanks and tabs separate them, double quotes
// group blanks into a word and are removed ("a b" c -> [a b] [c]).
std::vector<std::string> SplitCommandWords(std::string_view text);

// Starts argv[0] (looked up in PATH unless it holds a "/") with the other
// words as its arguments, each passed exactly as given. The program runs in a
// session of its own with no descriptor of ours but the standard three, and
// is reaped in the background. 0 when it started, else the errno (ENOENT: no
// such program).
int StartDetachedProgram(const std::vector<std::string> &argv);

// Opens file with the program named by the first of words, the file being
// one more argument: when that program cannot be found (or words is empty),
// the desktop's opener "xdg-open" gets the file instead. 0 when something
// started, else the errno of the last attempt.
int StartProgramOnFile(std::vector<std::string> words, const std::string &file);

// What became of a program watched for a moment after its start. An opener
// that finds nothing to open the file with (xdg-open: status 3 or 4) ends at
// once with a failure status; one that is still running when the wait is up
// counts as started and is reaped in the background.
struct WatchedStart {
    std::string program; // the last program tried
    int error = 0;       // its errno when it could not be started (ENOENT: no such program)
    bool ended = false;  // it ended within the wait
    int status = 0;      // then its exit status, or 128 + the signal that ended it
    bool Failed() const { return error != 0 || (ended && status != 0); }
};

// As StartDetachedProgram, then waits up to waitMs for the program to end.
WatchedStart StartWatchedProgram(const std::vector<std::string> &argv, int waitMs);
// As StartProgramOnFile, watching whichever program started. words empty:
// the desktop's opener at once.
WatchedStart StartWatchedProgramOnFile(std::vector<std::string> words, const std::string &file, int waitMs);
// The desktop's opener ("xdg-open" unless a test named another).
const std::string &FallbackOpener();

// Tests: the opener used when the program cannot be found (empty: "xdg-open").
void SetFallbackOpenerForTesting(const std::string &program);
