#include "shell/window_session.h"
#include "shell/command_refusals.h"

#include "log/message_log.h"
#include "platform/ui/message_box.h"

#include <string_view>

namespace {

std::string Quoted(const std::string &what) { return "\"" + what + "\""; }

} // namespace

CommandRefusals::CommandRefusals(std::string command) : command_(std::move(command)) {}

bool CommandRefusals::NoteReply(ReplyClass reply, const std::string &what)
{
    // A connection that broke or was cancelled is reported on its own.
    if ((reply != ReplyTransient && reply != ReplyPermanent) || !WindowRemote().ServerAnswered())
        return false;
    lines_.push_back(Quoted(what) + ": " + WindowRemote().LastMessage());
    return true;
}

void CommandRefusals::NoteLocal(const std::string &what, const std::error_code &error)
{
    std::string line = Quoted(what) + ": " + error.message();
    LogMessage(command_ + " " + line);
    lines_.push_back(std::move(line));
}

void CommandRefusals::Show() const
{
    if (lines_.empty())
        return;
    std::string text = command_ + (lines_.size() == 1 ? " was refused:" : " was refused for " +
                                                                               std::to_string(lines_.size()) + " names:");
    for (size_t i = 0; i < lines_.size() && i < kRefusalsShownMax; ++i)
        text += "\n" + lines_[i];
    if (lines_.size() > kRefusalsShownMax)
        text += "\n... and " + std::to_string(lines_.size() - kRefusalsShownMax) + " more (see the Message Log)";
    // Text, never a format: the server's words and the names are shown as they are.
    ShowMessageBox(command_, text, MessageButtons::Ok, MessageIcon::Warning);
}
