#pragma once
// DLG_HOSTKEY, "Server Host Key": an SSH server whose key is not known yet,
// and whether to trust it.
#include "platform/ui/dialog_template.h"

namespace hostkeydlg {
inline constexpr int kIntro = 3201;       // "HOST is not known yet."
inline constexpr int kKeyType = 3202;     // "ssh-ed25519"
inline constexpr int kFingerprint = 3203; // "SHA256:..."
inline constexpr int kTrustAlways = 3210;
inline constexpr int kTrustOnce = 3211;
} // namespace hostkeydlg

extern const DialogTemplate hostKeyDialog;
