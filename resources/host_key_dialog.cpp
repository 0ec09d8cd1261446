// The host key question. Cancel is the default button, so that Enter never
// trusts a key nobody has compared.
#include "resources/host_key_dialog.h"

#include "resources/dialogs.h"

namespace {

using namespace ctlstyle;
constexpr ControlClass S = ControlClass::Static;
constexpr ControlClass B = ControlClass::Button;

} // namespace

const DialogTemplate hostKeyDialog{
    "DLG_HOSTKEY", "Server Host Key", 300, 122,
    {
        {S, hostkeydlg::kIntro, "", 0, 7, 6, 286, 18},
        {S, -1, "Key type:", 0, 7, 28, 56, 9},
        {S, hostkeydlg::kKeyType, "", kSingleLine, 66, 28, 227, 9},
        {S, -1, "Fingerprint:", 0, 7, 40, 56, 9},
        {S, hostkeydlg::kFingerprint, "", 0, 66, 40, 227, 18},
        {S, -1,
         "Compare the fingerprint with the one the server's owner gives (ssh-keygen -lf prints it). Trust always "
         "keeps the key in known_hosts beside the settings: another key from this server will then be refused.",
         0, 7, 62, 286, 34},
        {B, hostkeydlg::kTrustAlways, "Trust &always", kTabStop, 119, 102, 64, 14},
        {B, hostkeydlg::kTrustOnce, "&Once", kTabStop, 187, 102, 50, 14},
        {B, kIdCancelButton, "Cancel", kDefaultButton | kTabStop, 243, 102, 50, 14},
    }};
