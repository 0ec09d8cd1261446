/*
 * Rewrites text so that control characters and malformed bytes come out as visible hex escapes,
 * and checks whether text is well-formed UTF-8. Both public functions step through the input by
 * the length one shared decoder returns, so they agree on what is malformed. Nothing is kept
 * between calls.
 */
#include "platform/terminal_text.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (1 for ASCII),
// 0 when the bytes there are not one: overlong forms, surrogates and code
// points past U+10FFFF are not, as the standard's table of well-formed
// sequences says.
size_t Utf8SequenceAt(std::string_view text, size_t at)
{
    // Past the end this reads as 0, which is no continuation byte, so a cut sequence fails the
    // range checks below without a separate length test.
    const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    const auto inRange = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned secondLow = 0x80, secondHigh = 0xBF;
    if (inRange(lead, 0xC2, 0xDF))
        length = 2;
    else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        // The second byte alone rules out bad values: E0 9F would be overlong, ED A0 80 would be
        // the surrogate U+D800.
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        // F0 8F would fit in three bytes; F4 90 80 80 would be U+110000.
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else
        return 0;
    if (!inRange(byte(1), secondLow, secondHigh))
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!inRange(byte(i), 0x80, 0xBF))
            return 0;
    return length;
}

void AppendEscaped(std::string &out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index outside kHex.
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

// The sequence must be non-empty and already found well-formed.
bool IsControl(std::string_view sequence, LineBreaks lineBreaks)
{
    const auto lead = static_cast<unsigned char>(sequence.front());
    if (sequence.size() == 1)
        return (lead < 0x20 && lead != '\t' && !(lead == '\n' && lineBreaks == LineBreaks::Keep)) || lead == 0x7F;
    // U+0080..U+009F, encoded C2 80..C2 9F.
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

} // namespace

std::string TerminalSafeText(std::string_view text, LineBreaks lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            // Only one byte is consumed, so decoding restarts at the next: E2 82 41 gives
            // "\xe2\x82A", keeping the A.
            AppendEscaped(out, text.substr(at, 1));
            ++at;
            continue;
        }
        const std::string_view sequence = text.substr(at, length);
        if (IsControl(sequence, lineBreaks))
            AppendEscaped(out, sequence);
        else
            out += sequence;
        at += length;
    }
    return out;
}

bool IsWellFormedUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceAt(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
