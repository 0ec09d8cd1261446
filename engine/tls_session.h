#pragma once
// Whether the session's control connection is encrypted: true from a
// completed TLS handshake (explicit or implicit) until the session closes.
// The window shows it beside the host and in the status line.
bool SessionEncrypted();
