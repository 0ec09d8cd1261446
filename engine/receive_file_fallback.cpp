// Stands in for the data connection until it lands: a listing fetch fails as
// a refused command would.
#include "engine/session_state.h"
#include "shell/message_log.h"

#include <string>

__attribute__((weak)) ReplyClass ReceiveFile(int, const std::string &, const std::string &, char)
{
    LogMessage("no data connection support yet");
    return ReplyNone;
}
