#pragma once
// The single-reply commands that act on the server's file system, and the
// fetch of a directory listing into the listing file.
//
// Each takes the control socket and returns the class of the last reply (0
// when none was read). Servers that know only the experimental command names
// get the command again in its "X" form when they answer the first with 500.
// Names and typed commands go out literally; one holding a line break is
// never sent (the control connection refuses it).
#include "engine/session.h"

#include <string>

// Empty text: 2 at once, nothing sent. ".." goes out as CDUP where the server
// takes it; a VMS UCX server is asked for the subdirectory form first. A 3xx
// reply (the directory wants a password) prompts for it and sends ACCT.
ReplyClass ChangeRemoteDirectory(Session &session, const std::string &directory);
// Leaves the 257 reply in replyLine.
ReplyClass PrintRemoteDirectory(Session &session);
ReplyClass MakeRemoteDirectory(Session &session, const std::string &name);
ReplyClass RemoveRemoteDirectory(Session &session, const std::string &name);
ReplyClass DeleteRemoteFile(Session &session, const std::string &name);
// A typed command; one that begins with "LIST" or "NLST" (exact case) fetches
// a listing into the listing file.
ReplyClass SendRawCommand(Session &session, const std::string &command);

// Fetches a listing into session.listingFile in ASCII, without sounds, status dialog
// or automatic type for its duration; the class of the transfer.
ReplyClass ReceiveListing(Session &session, const std::string &command);
