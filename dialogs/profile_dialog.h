#pragma once
// The session profile dialog (DLG_HOST) and its advanced dialog
// (DLG_ADV_CONNECT). Both edit workingProfile; the caller copies it over
// currentProfile when ShowProfileDialog returns 1.
#include "config/settings.h"
#include "platform/ui/window.h"

// Runs DLG_HOST; 1 when it closed with OK, 0 otherwise (Cancel restores
// workingProfile from currentProfile). OK takes "host:port", "[v6]:port" and
// "[v6]" from the host field (the port into the port field) and stays open,
// with a message naming the field, on a port that is not 1 to 65535.
int ShowProfileDialog(WindowHandle owner);

// Fills the list with every section name of the initialisation file except
// "_config_" ("FIREWALL" included).
void ListProfiles(WindowHandle list);

// LoadProfile(profile), then the dialog's fields from it (the profile name
// field is left as it is). A profile the file does not hold (no HOST) is a
// new one and gets TLS required, unless it was logged on with earlier in
// this run: then it is shown as it was then, marked as not saved.
void ShowProfile(WindowHandle dialog, SessionProfile &profile);

// Forgets the profiles this run logged on with without saving them.
void ForgetUnsavedProfiles();

// Procedures of DLG_HOST and DLG_ADV_CONNECT.
intptr_t NV_HostMsgProc(WindowHandle dialog, const Message &message);
intptr_t AdvancedProfileMsgProc(WindowHandle dialog, const Message &message);
