#pragma once
// The question a transfer asks before it writes over a file that is there
// already: here for a receive, on the server for a send.
#include <cstdint>
#include <optional>
#include <string>

enum class OverwriteChoice { Overwrite, Resume, Skip, Rename, Cancel };

struct FileSizeAndTime {
    std::optional<uint64_t> size;
    std::optional<int64_t> modified; // seconds since 1970 UTC
};

struct OverwriteQuestion {
    std::string name;       // the file that is there already
    bool onServer = false;  // a send: the server holds it
    FileSizeAndTime there;  // the file that is there already
    FileSizeAndTime coming; // the file the transfer would put in its place
    bool mayResume = false; // the caller's resume rules allow going on from it
    int helpTopic = 0;
    bool inQueue = false;   // "for the rest of the queue" instead of "... of this series"
};

struct OverwriteAnswer {
    OverwriteChoice choice = OverwriteChoice::Cancel;
    bool forTheRest = false; // "for the rest of this series" (or "of the queue") was ticked
};

// Shows the question and waits for the answer. Enter is Skip, Escape (and a
// dialog nobody answers) Cancel. Any thread: the dialog runs on the GUI thread.
OverwriteAnswer AskOverwrite(const OverwriteQuestion &question);

// The question's text: "NAME is here already." (or "... on the server
// already."), then both files' sizes and times where they are known.
std::string OverwriteQuestionText(const OverwriteQuestion &question);
