#pragma once
// The window's own session: the connection its remote half shows, browses
// and transfers over. Other sessions the program opens are values of their
// own; only this one belongs to the window.
#include "config/settings.h"
#include "engine/session.h"
#include "remote/remote_session.h"

// The record of the window's connection, whatever protocol it speaks.
extern Session windowSession;
// The remote operations over it.
RemoteSession &WindowRemote();
// Before a logon: the window's session speaks what profile says. Nothing
// changes while the session is up.
void SpeakProtocolOf(const SessionProfile &profile);
