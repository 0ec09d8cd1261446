#include "listing/local_names.h"

#include "config/settings.h"
#include "rules/listing_rules.h"
#include "platform/local_dir.h"
#include "platform/text_cut.h"
#include "log/message_log.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr uint32_t kHostKnet = 6029; // "IBM Spartacus KNET": blanks are squeezed, not dropped
constexpr size_t kBaseMax = 8;
constexpr size_t kExtensionMax = 3;
constexpr unsigned kUniqueTries = 99;
constexpr size_t kUniqueRoom = 4; // a dot and three digits

// A remote name may carry a path of either system's kind; only the last part
// names the file, so nothing the server sends can lead outside the directory.
std::string_view LastPathPart(std::string_view name)
{
    name = name.substr(0, name.find('\0'));
    size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool IsUsableName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

struct LocalName {
    std::string base, extension, name;
};

// Base of at most 8 characters up to a dot or blank (":" made "_"), and an
// extension of at most 3 from the next dot (or blank) on.
LocalName ShortName(std::string_view remote, HostType hostType)
{
    std::string squeezed;
    if (hostType == kHostKnet) {
        squeezed = RemoveBlanks(remote, hostType);
        remote = squeezed;
    }
    remote = LastPathPart(remote);
    while (!remote.empty() && remote.front() == '.')
        remote.remove_prefix(1);

    LocalName local;
    size_t at = 0;
    while (at < remote.size() && local.base.size() < kBaseMax && remote[at] != '.' && remote[at] != ' ') {
        local.base += remote[at] == ':' ? '_' : remote[at];
        ++at;
    }
    std::string_view rest = remote.substr(at);
    size_t start = rest.find('.');
    if (start == std::string_view::npos)
        start = rest.find(' ');
    if (start == std::string_view::npos)
        start = 0;
    while (start < rest.size() && (rest[start] == '.' || rest[start] == ' '))
        ++start;
    for (size_t i = start; i < rest.size() && local.extension.size() < kExtensionMax; ++i) {
        char c = rest[i];
        if (c == '.' || c == ' ' || c == ';')
            break;
        local.extension += c;
    }
    local.name = local.extension.empty() ? local.base : local.base + "." + local.extension;
    if (local.name.empty())
        local.base = local.name = kDefaultLocalName;
    return local;
}

std::string NumberedName(const LocalName &local, unsigned i)
{
    char number[8];
    std::snprintf(number, sizeof number, "%03u", i);
    if (local.extension.empty())
        return local.base + "." + number;
    std::string base = local.base.size() >= 6 ? local.base.substr(0, 5) : local.base;
    return base + number + "." + local.extension;
}

} // namespace

std::string MakeLocalName(std::string_view remote, size_t bufferSize, HostType hostType)
{
    LocalName local;
    std::string_view whole = LastPathPart(remote);
    std::optional<long> maxLength = MaxComponentLength();
    if (maxLength && *maxLength > 12 && whole.size() < static_cast<size_t>(*maxLength) &&
        whole.size() <= kLocalNameMax && whole.size() + kUniqueRoom < bufferSize) {
        local.base = local.name = IsUsableName(whole) ? std::string(whole) : kDefaultLocalName;
    } else {
        local = ShortName(remote, hostType);
    }

    if (programSettings.receiveUnique) {
        for (unsigned i = 0; i < kUniqueTries && PathExists(local.name); ++i) {
            LogFormatted("[recvuniq] %s - %s - %s", local.base.c_str(), local.extension.c_str(), local.name.c_str());
            local.name = NumberedName(local, i);
        }
    }
    size_t room = bufferSize == 0 ? 0 : std::min(bufferSize - 1, kLocalNameMax);
    std::string name(CutText(local.name, room));
    // A buffer too small for the name may cut ".x" down to "."
    if (!IsUsableName(name))
        name = CutText(kDefaultLocalName, room);
    return name;
}
