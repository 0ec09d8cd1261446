#pragma once
// The question a server's unverified certificate asks the user.
#include "platform/tls.h"

#include <string>
#include <string_view>

enum class CertificateTrust {
    Always, // "Trust always": the fingerprint is pinned in the profile
    Once,   // this session only
    Refuse, // "Cancel", or nobody there to ask
};

// Shows subject, issuer, validity, SHA-256 fingerprint and the reason, and
// waits for the answer; Refuse at once without a person to ask (no window,
// unattended). Any thread: the dialog runs on the GUI thread.
CertificateTrust AskCertificateTrust(const CertificateInfo &certificate, const std::string &host);

// A fingerprint as people compare it: pairs of capital hex digits joined by
// ":", sixteen pairs a line. Text that is not hex digits comes back as it is.
std::string FingerprintForDisplay(std::string_view sha256Hex);
