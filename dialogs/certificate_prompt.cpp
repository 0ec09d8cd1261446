// The certificate question, asked on the GUI thread for whichever thread met
// the certificate.
#include "dialogs/certificate_prompt.h"

#include "dialogs/dialog_helpers.h"
#include "resources/certificate_dialog.h"
#include "resources/dialogs.h"
#include "resources/help_topics.h"

#include <atomic>

namespace {

// What the open question shows. The asking thread fills it and waits in
// RunDialog while the GUI thread reads it. One question is open at a time; a
// second asker meanwhile is refused rather than made to wait, since waiting
// on the GUI thread for a dialog the GUI thread runs would never end.
std::atomic<bool> questionOpen{false};
const CertificateInfo *shownCertificate = nullptr;
std::string shownHost;

constexpr intptr_t kAnswerAlways = 1;
constexpr intptr_t kAnswerOnce = 2;

void ShowText(WindowHandle dialog, int id, const std::string &text)
{
    SetControlText(GetControl(dialog, id), text.empty() ? std::string("(not given)") : text);
}

void OpenCertificateDialog(WindowHandle dialog)
{
    using namespace certdlg;
    const CertificateInfo &c = *shownCertificate;
    SetControlText(GetControl(dialog, kIntro), "The certificate of " + shownHost + " could not be verified.");
    ShowText(dialog, kProblem, c.problem);
    ShowText(dialog, kSubject, c.subject);
    ShowText(dialog, kIssuer, c.issuer);
    ShowText(dialog, kNotBefore, c.notBefore);
    ShowText(dialog, kNotAfter, c.notAfter);
    ShowText(dialog, kFingerprint, FingerprintForDisplay(c.sha256));
    CenterDialog(dialog);
    SetFocus(GetControl(dialog, kIdCancelButton));
}

void CertificateCommand(WindowHandle dialog, const Message &message)
{
    switch (message.id) {
    case certdlg::kTrustAlways: EndDialog(dialog, kAnswerAlways); break;
    case certdlg::kTrustOnce: EndDialog(dialog, kAnswerOnce); break;
    case kIdCancelButton: EndDialog(dialog, 0); break;
    default: break;
    }
}

intptr_t CertificateMsgProc(WindowHandle dialog, const Message &message)
{
    // The Security setting's topic tells what TLS and pinning mean.
    const intptr_t result =
        AnswerDialog(dialog, message, {kHelpSessionProfile, OpenCertificateDialog, CertificateCommand});
    // 0 after Init keeps the focus on Cancel instead of the first button.
    return message.kind == MessageKind::Init ? 0 : result;
}

bool IsHex(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return !text.empty() && text.size() % 2 == 0;
}

} // namespace

std::string FingerprintForDisplay(std::string_view sha256Hex)
{
    if (!IsHex(sha256Hex))
        return std::string(sha256Hex);
    constexpr size_t kPairsPerLine = 16;
    std::string shown;
    for (size_t i = 0; i < sha256Hex.size(); i += 2) {
        const size_t pair = i / 2;
        if (pair > 0)
            shown += pair % kPairsPerLine == 0 ? '\n' : ':';
        for (const char c : sha256Hex.substr(i, 2))
            shown += c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return shown;
}

CertificateTrust AskCertificateTrust(const CertificateInfo &certificate, const std::string &host)
{
    // Nobody to ask: a certificate is never trusted by default.
    if (IsUnattended() || !WindowLayerReady())
        return CertificateTrust::Refuse;
    const DialogTemplate *dialog = FindDialogTemplate("DLG_CERTIFICATE");
    if (!dialog)
        return CertificateTrust::Refuse;
    if (questionOpen.exchange(true))
        return CertificateTrust::Refuse;
    shownCertificate = &certificate;
    shownHost = host;
    const intptr_t answer = RunDialog(*dialog, mainWindow, CertificateMsgProc);
    shownCertificate = nullptr;
    questionOpen = false;
    switch (answer) {
    case kAnswerAlways: return CertificateTrust::Always;
    case kAnswerOnce: return CertificateTrust::Once;
    default: return CertificateTrust::Refuse;
    }
}
