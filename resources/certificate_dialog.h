#pragma once
// DLG_CERTIFICATE, "Server Certificate": what a server's certificate says
// and why it did not verify, and whether to trust it.
#include "platform/ui/dialog_template.h"

namespace certdlg {
inline constexpr int kIntro = 3101;   // "The certificate of HOST could not be verified."
inline constexpr int kProblem = 3102; // the reason
inline constexpr int kSubject = 3103;
inline constexpr int kIssuer = 3104;
inline constexpr int kNotBefore = 3105;
inline constexpr int kNotAfter = 3106;
inline constexpr int kFingerprint = 3107; // SHA-256 in pairs, two lines
inline constexpr int kTrustAlways = 3110;
inline constexpr int kTrustOnce = 3111;
} // namespace certdlg

extern const DialogTemplate certificateDialog;
