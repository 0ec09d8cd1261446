#pragma once
// The window's own session: the connection its remote half shows, browses
// and transfers over. Other sessions the program opens are values of their
// own; only this one belongs to the window.
#include "engine/session.h"
#include "remote/remote_session.h"

// The record of the window's connection, whatever protocol it speaks.
extern Session windowSession;
// The remote operations over it.
RemoteSession &WindowRemote();
