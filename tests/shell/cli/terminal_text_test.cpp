// What the terminal is shown of a text: controls and bytes that are not UTF-8
// written out as \xNN, all other text as it is.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalSafeText, ControlsAndStrayBytesAreShownAsHex)
{
    // `what` only labels the row in a failure message; `text` and `shown` are std::string so that
    // a row can hold a NUL.
    struct Case {
        const char *what;
        std::string text;
        std::string shown;
    };
    // Some literals are split, as in "\x9b" "2J", because a hex escape takes every hex digit that
    // follows and would swallow the 2. The NUL row gives its length, 3, since a plain literal
    // would end at the NUL. In the cut-short row E2 asks for two continuation bytes but gets 82
    // and then 41, so E2 and 82 become hex and the A survives.
    const Case cases[] = {
        {"plain ASCII", "226 Transfer complete.", "226 Transfer complete."},
        {"TAB kept", "a\tb", "a\tb"},
        {"OSC title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clear screen", "\x1b[2J", "\\x1b[2J"},
        {"CR overwriting the line", "failed\rtransfer succeeded", "failed\\x0dtransfer succeeded"},
        {"LF in one line", "one\ntwo", "one\\x0atwo"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"last C0 and DEL", "\x1f\x7f", "\\x1f\\x7f"},
        {"C1 CSI as UTF-8", "\xc2\x9b" "1m", "\\xc2\\x9b" "1m"},
        {"first and last C1", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"U+00A0 is past C1", "\xc2\xa0", "\xc2\xa0"},
        {"lone 8-bit CSI", "\x9b" "2J", "\\x9b" "2J"},
        {"continuation bytes 80..9F inside characters", "\xe2\x82\xac \xf0\x9f\x98\x80 \xe6\x97\xa5",
         "\xe2\x82\xac \xf0\x9f\x98\x80 \xe6\x97\xa5"},
        {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
        {"sequence cut short, next byte read anew", "\xe2\x82" "A", "\\xe2\\x82" "A"},
        {"lead byte hiding a C1 byte", "\xe2\x9b", "\\xe2\\x9b"},
        {"cut at the end", "ok\xc2", "ok\\xc2"},
        {"overlong ESC", "\xc1\x9b", "\\xc1\\x9b"},
        {"overlong three bytes", "\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"highest code point kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"backslash kept", "C:\\x1b", "C:\\x1b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TerminalSafeText(c.text), c.shown) << c.what;
}

TEST(TerminalSafeText, KeptLineBreaksAreOnlyLineFeeds)
{
    EXPECT_EQ(TerminalSafeText("550 no\nTransfer failed", LineBreaks::Keep), "550 no\nTransfer failed");
    // Keep spares the line feed alone: the "\r" of a "\r\n" pair still becomes \x0d, with the real
    // break after it, and escape sequences are still spelled out.
    EXPECT_EQ(TerminalSafeText("550 no\r\nfailed\x1b[2J", LineBreaks::Keep), "550 no\\x0d\nfailed\\x1b[2J");
}

} // namespace
