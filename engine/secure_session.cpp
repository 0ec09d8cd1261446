#include "engine/secure_session.h"

#include "config/settings_store.h"
#include "dialogs/certificate_prompt.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "log/message_log.h"
#include "platform/tls.h"
#include "platform/ui/message_box.h"

#include <cctype>

namespace {

constexpr const char *kCaption = "Tessivane=>";

// A failure the user must see even without looking at the log: in a command
// line run it goes to standard error, in the window to a message box.
void Alert(const std::string &text, bool alwaysShown)
{
    LogMessage(text);
    if (commandLineMode || alwaysShown)
        ShowMessageBox(kCaption, text, MessageButtons::Ok, MessageIcon::Warning);
}

void LogHandshake(const TlsResult &result, const char *how)
{
    LogFormatted("%s, %s, certificate %s", result.protocol.c_str(), result.cipher.c_str(), how);
}

// Trust always: the pin goes into the profile in memory and into its section
// of the settings file, so the next session knows the certificate.
void PinCertificate(SessionProfile &profile, const std::string &sha256)
{
    profile.certificatePin = PinOf(sha256);
    if (!profile.name.empty() && !SaveCertificatePin(profile.name, profile.certificatePin))
        LogFormatted("cannot store the certificate's fingerprint in %s", programSettings.iniPath.c_str());
}

std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string PinOf(const std::string &sha256) { return "sha256:" + sha256; }

bool PinMatches(const std::string &pin, const std::string &sha256)
{
    std::string text = Lower(pin);
    if (text.rfind("sha256:", 0) != 0)
        return false;
    std::string hex;
    for (char c : text.substr(7))
        if (c != ':' && c != ' ')
            hex += c;
    return !sha256.empty() && hex == Lower(sha256);
}

bool SessionEncrypted(const Session &session) { return session.encrypted.load() != 0; }

bool SecureControlConnection(Session &session, SessionProfile &profile, const std::string &host)
{
    // Whatever came in clear before the handshake (after 234, say) would be
    // read afterwards as if it were protected: anyone on the way could answer
    // USER and PASS in the server's name. Nothing of it is read.
    if (!session.pendingInput.empty() || SocketHasInput(session.controlSocket)) {
        session.pendingInput.clear();
        Alert("The server sent data before the TLS handshake with " + host +
                  ": the session is ended, and none of that data was taken as a reply",
              true);
        return false;
    }
    TlsResult result;
    StartReplyTimer(session); // a server that stays silent ends the handshake as it ends a reply
    const bool ok = TlsStartClient(session.controlSocket, host, kNoSocket, result);
    StopReplyTimer(session);
    if (!ok) {
        Alert("TLS with " + host + " failed: " + result.error, false);
        return false;
    }
    const CertificateInfo &info = result.certificate;
    const char *how = nullptr;
    // A pin is the user's word on this server's certificate: any other one
    // fails, even one that verifies, until the user takes the pin away.
    if (!profile.certificatePin.empty() && PinMatches(profile.certificatePin, info.sha256)) {
        how = "pinned";
    } else if (!profile.certificatePin.empty()) {
        LogFormatted("pinned SHA-256 %s", profile.certificatePin.c_str());
        LogFormatted("shown SHA-256 sha256:%s", info.sha256.c_str());
        Alert("The server's certificate changed: " + host + " shows a certificate other than the one pinned in the "
                  "profile (" + (info.problem.empty() ? std::string("it verifies, but is not the pinned one")
                                                      : info.problem) +
                  "). SHA-256 fingerprint " + info.sha256 + ", pinned " + profile.certificatePin,
              true);
        return false;
    } else if (info.problem.empty()) {
        how = "verified";
    } else {
        LogFormatted("certificate not verified: %s", info.problem.c_str());
        LogFormatted("certificate %s, issued by %s, SHA-256 %s", info.subject.c_str(), info.issuer.c_str(),
                     info.sha256.c_str());
        switch (AskCertificateTrust(info, host)) {
        case CertificateTrust::Always:
            PinCertificate(profile, info.sha256);
            how = "trusted always";
            break;
        case CertificateTrust::Once:
            how = "trusted once";
            break;
        case CertificateTrust::Refuse:
            Alert("The certificate of " + host + " is not trusted: " + info.problem + ". SHA-256 fingerprint " +
                      info.sha256,
                  false);
            return false;
        }
    }
    LogHandshake(result, how);
    session.encrypted = 1;
    session.tlsHost = host;
    session.certificateSha256 = info.sha256;
    return true;
}

bool SecureDataConnection(Session &session, int dataSocket)
{
    if (!session.dataProtected)
        return true;
    TlsResult result;
    StartReplyTimer(session);
    const bool ok = TlsStartClient(dataSocket, session.tlsHost, session.controlSocket, result);
    StopReplyTimer(session);
    if (!ok) {
        LogFormatted("data connection: %s", result.error.c_str());
        return false;
    }
    // A resumed session carries the control connection's certificate; a new
    // one must show the same, or someone else answered.
    if (result.certificate.sha256 != session.certificateSha256) {
        LogFormatted("data connection: the server's certificate differs from the control connection's (SHA-256 %s)",
                     result.certificate.sha256.c_str());
        return false;
    }
    LogFormatted("data connection: %s, %s", result.protocol.c_str(), result.resumed ? "session resumed" : "new session");
    return true;
}

void ForgetSessionTls(Session &session)
{
    session.encrypted = 0;
    session.dataProtected = 0;
    session.tlsHost.clear();
    session.certificateSha256.clear();
}
