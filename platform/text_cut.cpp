#include "platform/text_cut.h"

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces; 0 for a byte that leads none.
size_t SequenceLength(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::string_view CutText(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (!IsContinuation(at(maxBytes)))
        return text.substr(0, maxBytes); // the cut falls between characters
    // Find the lead byte of the character the cut falls into (at most three back).
    size_t lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && IsContinuation(at(lead)))
        --lead;
    const size_t len = SequenceLength(at(lead));
    if (len == 0 || lead + len <= maxBytes || lead + len > text.size())
        return text.substr(0, maxBytes);
    for (size_t i = lead + 1; i < lead + len; ++i)
        if (!IsContinuation(at(i)))
            return text.substr(0, maxBytes);
    return text.substr(0, lead);
}
