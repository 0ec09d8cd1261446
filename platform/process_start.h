#pragma once
// Starting other programs (the viewer, associated programs): never through a
// shell, never waited for.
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

// Tests: the opener used when the program cannot be found (empty: "xdg-open").
void SetFallbackOpenerForTesting(const std::string &program);
