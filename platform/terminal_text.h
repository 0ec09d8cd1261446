#pragma once
// Text about to be written to a terminal, made unable to drive it.
//
// Server replies reach the terminal through the console echo of the log and
// through message boxes shown on standard error; a terminal acts on the
// control characters in them (ESC ] retitles, ESC [ 2 J clears, CR lets a
// later text overwrite the line). Only what goes to the terminal is changed:
// the log keeps the bytes as received.
#include <string>
#include <string_view>

enum class LineBreaks {
    Escape, // the text is one line: an LF in it is shown like any other control
    Keep,   // the text's own lines stay lines (a message box of several lines)
};

// Each control character (C0 but TAB, DEL, and the C1 code points
// U+0080..U+009F) is shown as its bytes written \xNN, two lowercase hex
// digits: ESC is "\x1b", CR "\x0d", the C1 CSI "\xc2\x9b". A byte that is not
// part of well-formed UTF-8 (a lone 0x9B, a Latin-1 name, a cut sequence) is
// shown the same way, one byte at a time, since a terminal may take it for a
// C1 control. Other text, well-formed UTF-8 included, is kept; a backslash is
// kept as it is, so the form shows what came without being reversible.
std::string TerminalSafeText(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// Whether the whole text is well-formed UTF-8 (the empty text is): no
// overlong forms, surrogates, code points past U+10FFFF or cut sequences, by
// the same table TerminalSafeText keeps. Names from a server are shown as
// UTF-8 only when they are.
bool IsWellFormedUtf8(std::string_view text);
