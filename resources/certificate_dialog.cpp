// The certificate question. Subject and issuer get two lines each: names with
// an organisation and a country run long. Cancel is the default button, so
// that Enter never trusts a certificate nobody has read.
#include "resources/certificate_dialog.h"

#include "resources/dialogs.h"

namespace {

using namespace ctlstyle;
constexpr ControlClass S = ControlClass::Static;
constexpr ControlClass B = ControlClass::Button;

} // namespace

const DialogTemplate certificateDialog{
    "DLG_CERTIFICATE", "Server Certificate", 300, 178,
    {
        {S, certdlg::kIntro, "", 0, 7, 6, 286, 18},
        {S, -1, "Reason:", 0, 7, 28, 56, 9},
        {S, certdlg::kProblem, "", 0, 66, 28, 227, 18},
        {S, -1, "Subject:", 0, 7, 48, 56, 9},
        {S, certdlg::kSubject, "", 0, 66, 48, 227, 18},
        {S, -1, "Issuer:", 0, 7, 68, 56, 9},
        {S, certdlg::kIssuer, "", 0, 66, 68, 227, 18},
        {S, -1, "Valid from:", 0, 7, 88, 56, 9},
        {S, certdlg::kNotBefore, "", kSingleLine, 66, 88, 227, 9},
        {S, -1, "Valid until:", 0, 7, 99, 56, 9},
        {S, certdlg::kNotAfter, "", kSingleLine, 66, 99, 227, 9},
        {S, -1, "SHA-256:", 0, 7, 112, 56, 9},
        {S, certdlg::kFingerprint, "", 0, 66, 112, 227, 18},
        {S, -1,
         "Trust always keeps this certificate's fingerprint in the profile: another certificate from this "
         "server will then be refused.",
         0, 7, 134, 286, 18},
        {B, certdlg::kTrustAlways, "Trust &always", kTabStop, 119, 158, 64, 14},
        {B, certdlg::kTrustOnce, "&Once", kTabStop, 187, 158, 50, 14},
        {B, kIdCancelButton, "Cancel", kDefaultButton | kTabStop, 243, 158, 50, 14},
    }};
