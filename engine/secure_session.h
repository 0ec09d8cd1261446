#pragma once
// FTP over TLS (RFC 4217): the control connection's handshake and the
// decision on the server's certificate, and the handshake of each data
// connection, which resumes the control connection's session.
#include "engine/session.h"
#include "config/settings.h"

#include <string>

// Whether the session's control connection runs over TLS (the window's status line).
bool SessionEncrypted(const Session &session);

// The handshake on the control connection, then the certificate: verified,
// pinned in the profile, or put to the user (Trust always pins it in the
// profile and its stored section). false, reported, when the session must end.
bool SecureControlConnection(Session &session, SessionProfile &profile, const std::string &host);

// The handshake on a data connection of a session whose data is protected;
// true at once when it is not. false, reported, when the data must not move.
bool SecureDataConnection(Session &session, int dataSocket);

// The session's TLS is over (the control connection closes).
void ForgetSessionTls(Session &session);

// "sha256:<hex>" of a fingerprint, as profiles store it.
std::string PinOf(const std::string &sha256);
// Whether a stored pin names this fingerprint (case and colons aside).
bool PinMatches(const std::string &pin, const std::string &sha256);
