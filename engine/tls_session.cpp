#include "engine/tls_session.h"

// No connection is encrypted yet.
bool SessionEncrypted() { return false; }
