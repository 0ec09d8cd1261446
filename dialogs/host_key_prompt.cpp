// The host key question, asked on the GUI thread for whichever thread met
// the key.
#include "dialogs/host_key_prompt.h"

#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "platform/ui/message_box.h"
#include "resources/dialogs.h"
#include "resources/help_topics.h"
#include "resources/host_key_dialog.h"

#include <atomic>

namespace {

// One question is open at a time; a second asker meanwhile is refused
// rather than made to wait on the GUI thread for a dialog it runs itself.
std::atomic<bool> questionOpen{false};
std::string shownHost, shownType, shownFingerprint;

constexpr intptr_t kAnswerAlways = 1;
constexpr intptr_t kAnswerOnce = 2;

void OpenHostKeyDialog(WindowHandle dialog)
{
    using namespace hostkeydlg;
    SetControlText(GetControl(dialog, kIntro),
                   shownHost + " is not known yet: nothing says this key is the server's own.");
    SetControlText(GetControl(dialog, kKeyType), shownType);
    SetControlText(GetControl(dialog, kFingerprint), shownFingerprint);
    CenterDialog(dialog);
    SetFocus(GetControl(dialog, kIdCancelButton));
}

void HostKeyCommand(WindowHandle dialog, const Message &message)
{
    switch (message.id) {
    case hostkeydlg::kTrustAlways: EndDialog(dialog, kAnswerAlways); break;
    case hostkeydlg::kTrustOnce: EndDialog(dialog, kAnswerOnce); break;
    case kIdCancelButton: EndDialog(dialog, 0); break;
    default: break;
    }
}

intptr_t HostKeyMsgProc(WindowHandle dialog, const Message &message)
{
    const intptr_t result = AnswerDialog(dialog, message, {kHelpSessionProfile, OpenHostKeyDialog, HostKeyCommand});
    // 0 after Init keeps the focus on Cancel instead of the first button.
    return message.kind == MessageKind::Init ? 0 : result;
}

} // namespace

std::string HostKeyText(const std::string &keyType, const std::string &fingerprint)
{
    return keyType + " " + fingerprint;
}

HostKeyTrust AskHostKeyTrust(const std::string &host, const std::string &keyType, const std::string &fingerprint)
{
    // Nobody to ask: a key is never trusted by default.
    if (IsUnattended() || !WindowLayerReady())
        return HostKeyTrust::Refuse;
    const DialogTemplate *dialog = FindDialogTemplate("DLG_HOSTKEY");
    if (!dialog || questionOpen.exchange(true))
        return HostKeyTrust::Refuse;
    shownHost = host;
    shownType = keyType;
    shownFingerprint = fingerprint;
    const intptr_t answer = RunDialog(*dialog, mainWindow, HostKeyMsgProc);
    questionOpen = false;
    switch (answer) {
    case kAnswerAlways: return HostKeyTrust::Always;
    case kAnswerOnce: return HostKeyTrust::Once;
    default: return HostKeyTrust::Refuse;
    }
}

std::string ChangedHostKeyMessage(const std::string &host, const std::string &keyType, const std::string &fingerprint,
                                  const std::string &recordedFingerprint, const std::string &recordedWhere)
{
    std::string text = "WARNING: the host key of " + host + " has changed!\n" +
                       "Someone may be listening in between, or the server's key was replaced.\n" +
                       "The server now shows: " + HostKeyText(keyType, fingerprint) + "\n" +
                       "Recorded for this host: " + (recordedFingerprint.empty() ? "another key" : recordedFingerprint);
    if (!recordedWhere.empty())
        text += " (" + recordedWhere + ")";
    text += "\nThe session is ended. Only once you know the new key is right, remove the old one from that file.";
    return text;
}

void ReportChangedHostKey(const std::string &message)
{
    LogMessage(message);
    if (!IsUnattended() && WindowLayerReady())
        ShowMessageBox("Host key changed", message, MessageButtons::Ok, MessageIcon::Warning);
}
