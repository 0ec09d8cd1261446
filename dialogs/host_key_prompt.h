#pragma once
// What an SSH server's key asks of the user: a key not known yet is shown
// to be compared and trusted (always or once) or not; a key that differs
// from the one recorded for the host is refused, loudly, with nothing that
// accepts it.
#include <string>

enum class HostKeyTrust {
    Always, // "Trust always": the key goes into our known_hosts
    Once,   // this session only
    Refuse, // "Cancel", or nobody there to ask
};

// The text every way of telling shows of a key: "ssh-ed25519 SHA256:...".
std::string HostKeyText(const std::string &keyType, const std::string &fingerprint);

// Refuse at once without a person to ask (no window, unattended): the
// caller says why on standard error. Any thread: the dialog runs on the GUI
// thread.
HostKeyTrust AskHostKeyTrust(const std::string &host, const std::string &keyType, const std::string &fingerprint);

// The warning for a key that is not the recorded one; the message, also for
// standard error and the log.
std::string ChangedHostKeyMessage(const std::string &host, const std::string &keyType, const std::string &fingerprint,
                                  const std::string &recordedFingerprint, const std::string &recordedWhere);
// Shows that warning in a message box when there is a window, and logs it.
void ReportChangedHostKey(const std::string &message);
