// TEMPORARY: stands in for the engine's definition until it lands; removed before merging.
#include "engine/tls_session.h"

#include <cstdlib>

bool SessionEncrypted() { return std::getenv("TESSIV_STUB_ENCRYPTED") != nullptr; }
