/*
 * Guards the busy flag's access and takes a dying session off the timer's list, which holds its
 * address.
 */
#include "engine/control.h"
#include "engine/session.h"

Session::~Session() { ForgetReplyTimer(*this); }

void SetTransferBusy(Session &session, int value) { session.transferBusy = value; }

int IsTransferBusy(const Session &session) { return session.transferBusy; }
