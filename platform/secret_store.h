#pragma once
// Passwords in the desktop's keyring (the freedesktop.org Secret Service).
// A password is handed out only for the key it was saved with: the settings
// file that holds its profile, and the route the profile's logon takes. A
// settings file planted elsewhere with the same profile name, or a profile
// whose host, port, user, TLS mode or firewall now leads elsewhere, finds
// nothing.
// Every call is bounded: with no session bus it answers at once, and a
// service that does not answer (or waits on an unlock prompt) is given up on
// after a few seconds. Once the service has been found missing it is not
// asked again in this run.
#include <string>
#include <string_view>

struct SecretKey {
    std::string settingsFile;  // canonical full path of the settings file
    std::string profile;
    std::string host;
    unsigned port = 0;
    std::string user;
    unsigned tls = 0;          // the profile's TLS mode, 0 to 3
    bool firewall = false;     // the logon goes through the firewall
    std::string firewallHost;  // the firewall's host, port and kind; empty and 0 without it
    unsigned firewallPort = 0;
    unsigned firewallKind = 0;
};

enum class SecretStatus {
    Ok,        // stored, found or deleted
    NotFound,  // the service answered: there is no such secret
    NoService, // no Secret Service can be reached (or it failed): use something else
};

SecretStatus StoreSecret(const SecretKey &key, std::string_view secret);
SecretStatus LookupSecret(const SecretKey &key, std::string &secret);
// Every secret of the profile in that settings file, whatever route it was
// saved for; and the profile's secrets saved before secrets were bound to a
// file and a route (never handed out, whichever file they came from).
SecretStatus DeleteSecrets(std::string_view settingsFile, std::string_view profile);

// Test seam: forget that the service was found missing, so that the next call
// asks again (after a test changed the environment).
void ResetSecretServiceForTest();
