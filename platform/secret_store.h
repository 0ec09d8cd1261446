#pragma once
// Passwords in the desktop's keyring (the freedesktop.org Secret Service),
// each filed under the profile, host, port and user it logs on with.
// Every call is bounded: with no session bus it answers at once, and a
// service that does not answer (or waits on an unlock prompt) is given up on
// after a few seconds. Once the service has been found missing it is not
// asked again in this run.
#include <string>
#include <string_view>

struct SecretKey {
    std::string profile;
    std::string host;
    unsigned port = 0;
    std::string user;
};

enum class SecretStatus {
    Ok,        // stored, found or deleted
    NotFound,  // the service answered: there is no such secret
    NoService, // no Secret Service can be reached (or it failed): use something else
};

SecretStatus StoreSecret(const SecretKey &key, std::string_view secret);
SecretStatus LookupSecret(const SecretKey &key, std::string &secret);
// Every secret of the profile, whatever host, port and user it was filed under.
SecretStatus DeleteSecrets(std::string_view profile);

// Test seam: forget that the service was found missing, so that the next call
// asks again (after a test changed the environment).
void ResetSecretServiceForTest();
