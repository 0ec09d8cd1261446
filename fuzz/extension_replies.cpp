// Arbitrary server text as the replies of the extensions: FEAT, MLST, EPSV,
// SIZE and MDTM. Each must give a sound answer or none, never more than it may
// hold; a time that reads writes back to the same second.
//
//   build-fuzz/fuzz_extension_replies -max_total_time=60 fuzz/corpus/extension_replies
#include "engine/features.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    const ServerExtensions x = ParseFeatReply(input);
    Require(x.names.size() <= kMaxFeatureNames && x.mlstFacts.size() <= kMaxMlstFacts);
    for (const std::string &name : x.names)
        Require(!name.empty() && name.size() <= kMaxFeatureNameLength && x.Has(name));
    for (const MlstFact &fact : x.mlstFacts)
        Require(!fact.name.empty() && fact.name.size() <= kMaxFeatureNameLength);
    Require(!DescribeExtensions(x).empty());

    std::vector<std::string> lines;
    for (std::string_view rest = input; !rest.empty();) {
        const size_t feed = rest.find('\n');
        lines.emplace_back(rest.substr(0, feed == std::string_view::npos ? rest.size() : feed + 1));
        rest.remove_prefix(lines.back().size());
    }
    if (const auto entry = ParseMlstReply(lines))
        Require(!entry->name.empty() && entry->name != "." && entry->name != ".." && (entry->sizeExact || entry->size == 0));

    if (const auto port = ParseEpsvReply(input))
        Require(*port != 0 && input.substr(0, 3) == "229");
    if (ParseSizeReply(input))
        Require(input.substr(0, 4) == "213 ");
    if (const auto t = ParseMdtmReply(input)) {
        const std::string written = FormatFactTime(*t);
        Require(written.size() == 14);
        Require(ParseMdtmReply("213 " + written) == t);
        if (input.substr(16, 2) != "60") // a leap second is written as the next one
            Require(input.substr(4, 14) == written);
    }
    if (size >= 2) {
        const auto port = static_cast<uint16_t>(data[0] << 8 | data[1]);
        const std::string eprt = FormatEprtArgument(input.substr(2), port);
        Require(eprt.empty() || (eprt.front() == '|' && eprt.back() == '|' && port != 0));
    }
    return 0;
}
