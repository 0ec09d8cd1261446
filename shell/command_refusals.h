#pragma once
// What the server or the file system refused of a side command (ChgDir,
// MkDir, RmDir, ReName, Delete). The log has each server reply as it came;
// the refusals are shown in a message box as well, one box for the command
// however many files it went over, so that a refusal is not missed among the
// status lines.
#include "engine/session.h"

#include <string>
#include <system_error>
#include <vector>

class CommandRefusals {
public:
    // command: the button's name, the box's caption ("MkDir").
    explicit CommandRefusals(std::string command);

    // After a remote command about `what`: a 4xx or 5xx reply the server sent
    // is noted with its text; true when it was a refusal. A connection that
    // broke is no refusal: the lost session is reported on its own.
    bool NoteReply(ReplyClass reply, const std::string &what);
    // A local failure about `what`, with the system's text; logged too.
    void NoteLocal(const std::string &what, const std::error_code &error);
    // The one message box, when anything was noted.
    void Show() const;

    const std::vector<std::string> &Lines() const { return lines_; }

private:
    std::string command_;
    std::vector<std::string> lines_;
};

// How many refusals a box lists; the rest are counted ("and 3 more").
inline constexpr size_t kRefusalsShownMax = 10;
