#pragma once
// Logging on: the control connection to the server, directly or through one
// of four kinds of firewall, USER / PASS / ACCT as the replies ask, prompts for
// what the profile lacks, and the profile's initial command.
#include "engine/session.h"
#include "config/settings.h"
#include "resources/help_topics.h"

// Texts the window and the log show.
inline constexpr const char *kWindowLabel = "Tessivane=>";
inline constexpr const char *kNeedFirewallPasswordPrompt = "Need a password for the firewall:";
inline constexpr const char *kNeedPasswordPrompt = "Need a password:";
inline constexpr const char *kNeedAccountPrompt = "Need an account:";

// Help topics of the three logon prompts.
inline constexpr int kFirewallPasswordTopic = kHelpLogonUser;
inline constexpr int kPasswordTopic = kHelpLogonPassword;
inline constexpr int kAccountTopic = kHelpLogonAccount;

// Logs on with profile, which becomes the session's profile (the reply reader
// and the host type detection read and write its hostType); it must outlive
// the session's use of it. Returns the
// control socket, also kept in session.controlSocket, or kNoSocket with the
// socket closed and connected clear; the caller decides whether to try again.
// Fills profile.password and profile.account from the prompts,
// and profile.port with the firewall's port when the firewall is used.
int Logon(Session &session, SessionProfile &profile);

// What a close of the session does besides closing the sockets.
enum class SessionClose {
    // A disconnect or an abort: connected cleared, and what the server was
    // known to accept forgotten.
    Disconnect,
    // The program ends: connected cleared only with an open control
    // connection; the server's commands are left as they are.
    Exit,
    // A command-line transfer is done: the connection ends with it, without
    // QUIT, and connected is cleared.
    HangUp,
};

// Ends the session: data and listening sockets closed, QUIT sent on an open
// control connection and the control socket closed, then as how says. Safe to
// call when nothing is open.
void CloseSession(Session &session, SessionClose how = SessionClose::Disconnect);
