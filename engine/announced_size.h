#pragma once
// The size a server announces in the 1xx reply that opens a transfer.
#include <cstdint>
#include <string>

// The size announced in a status text such as "150 Opening ... (1234 bytes)"
// or "... (12k)"; 0 when it names none.
int64_t ExpectedSizeFromStatusText(const std::string &statusText);
// The size when the status text names it exactly, in bytes ("(1234 bytes)");
// -1 for a size in kilobytes, a negative number or none at all.
int64_t ExactSizeFromStatusText(const std::string &statusText);
