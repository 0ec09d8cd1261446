// The host key question. Cancel is the default button, so that Enter never
// trusts a key nobody has compared.
#include "resources/host_key_dialog.h"

#include "resources/dialogs.h"

namespace {

using namespace ctlstyle;
constexpr ControlClass S = ControlClass::Static;
constexpr ControlClass B = ControlClass::Button;

} // namespace

// The extern declaration in the included header gives this const object external linkage; without
// it the name would be local to this source and the table in dialogs.cpp could not link to it.
// Texts with id -1 share that id, so none can be reached singly. Fields and buttons end at x 333
// (66 + 267, 283 + 50), leaving 7 units of the 340 as margin.
const DialogTemplate hostKeyDialog{
    "DLG_HOSTKEY", "Server Host Key", 340, 122,
    {
        {S, hostkeydlg::kIntro, "", 0, 7, 6, 326, 18},
        {S, -1, "Key type:", 0, 7, 28, 56, 9},
        {S, hostkeydlg::kKeyType, "", kSingleLine, 66, 28, 267, 9},
        {S, -1, "Fingerprint:", 0, 7, 40, 56, 9},
        {S, hostkeydlg::kFingerprint, "", kSingleLine, 66, 40, 267, 9},
        {S, -1,
         "Compare the fingerprint with the one the server's owner gives (ssh-keygen -lf prints it). Trust always "
         "keeps the key in known_hosts beside the settings: another key from this server will then be refused.",
         0, 7, 58, 326, 34},
        {B, hostkeydlg::kTrustAlways, "Trust &always", kTabStop, 159, 102, 64, 14},
        {B, hostkeydlg::kTrustOnce, "&Once", kTabStop, 227, 102, 50, 14},
        {B, kIdCancelButton, "Cancel", kDefaultButton | kTabStop, 283, 102, 50, 14},
    }};
