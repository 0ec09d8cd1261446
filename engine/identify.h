#pragma once
// Identification of the server by SYST and HELP over the control connection.
#include "engine/session.h"
#include "engine/host_types.h"

#include <optional>

// The control connection as identification speaks to it. HELP reply lines are
// logged as they come; a HELP reply that never ends is cut off by the
// profile's time-out (counted from the HELP line, not from the last silence)
// or by Cancel, and then reads as a lost connection (421).
ServerCommandPort ControlConnectionPort(Session &session);

// Runs identification on the control socket when it has not run for this
// connection: sets the profile's hostType and session.features. Returns the
// states for the four remote buttons, or nothing when they stay as they are.
std::optional<RemoteButtonStates> IdentifyConnectedServer(Session &session);
