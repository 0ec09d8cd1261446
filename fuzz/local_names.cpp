// Turns any remote name into a local one, on either kind of volume and for
// any buffer: the name must always stay a plain name in the current directory.
#include "config/settings.h"
#include "listing/local_names.h"
#include "platform/local_dir.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    SetMaxComponentLengthForTest(data[0] & 1 ? 255 : 12);
    currentProfile.hostType = data[0] & 2 ? 6029 : 6000;
    programSettings.receiveUnique = false;
    const size_t bufferSize = static_cast<size_t>(data[1]) + (static_cast<size_t>(data[2]) << 8) % 512;
    const std::string_view remote(reinterpret_cast<const char *>(data + 3), size - 3);

    const std::string local = MakeLocalName(remote, bufferSize);
    if (local.find_first_of(std::string_view("/\0", 2)) != std::string::npos || local == "." || local == "..")
        __builtin_trap();
    if (local.size() > kLocalNameMax || (bufferSize > 0 && local.size() >= bufferSize) ||
        (bufferSize == 0 && !local.empty()))
        __builtin_trap();
    return 0;
}
