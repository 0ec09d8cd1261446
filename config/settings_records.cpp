#include "config/settings.h"

ProgramSettings programSettings;
SessionProfile currentProfile;
SessionProfile workingProfile;
FirewallSettings firewallSettings;
