#include "config/settings.h"
#include "log/message_log.h"

ProgramSettings programSettings;

// The message log sits below the settings and learns its debug switch from
// them; every user of the settings links this file, so the switch is in place
// before the first message.
[[maybe_unused]] const bool debugSwitchInstalled = (SetDebugMessageSwitch(&programSettings.debugMessages), true);
SessionProfile currentProfile;
SessionProfile workingProfile;
FirewallSettings firewallSettings;
