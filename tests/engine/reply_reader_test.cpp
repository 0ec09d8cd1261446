// The reply reader, fed piece by piece through the receive seam, so that the
// exact division into reads is known.
#include "tests/support/test_session.h"
#include "engine_fixture.h"

#include <cstring>
#include <deque>

namespace {

// Feeds the reply reader scripted bytes and checks the reply class, the code, the text and the log
// it produces. PieceSource puts itself behind the receive seam and gives testSession a fake socket
// number, so a read that ReadReply or ReadReplyLine makes takes the next queued piece, and its end
// undoes both. What was read beyond a line waits in testSession.pendingInput for the next call.
// The table of ReplyCase rows covers the shape of replies; the tests after it cover line length,
// lost connections, NUL bytes and the bound on lines.
constexpr int kFakeSocket = 900;

// Hands out the given pieces one per read (a piece larger than the read is
// split), then reports the connection closed.
class PieceSource {
public:
    explicit PieceSource(std::vector<std::string> pieces) : pieces_(pieces.begin(), pieces.end())
    {
        // The lambda holds this object's address, so the source must stay where it was built and
        // outlive the reads made through it.
        SetReceiveFunction([this](int, char *buffer, size_t length) { return Next(buffer, length); });
        // The reader does nothing for a session without a socket, so a number must stand here
        // although no socket is opened.
        testSession.controlSocket = kFakeSocket;
    }
    // There is one receive function and one testSession, so the end of any source disconnects
    // whichever is in use; a new source should be built after the old one has gone.
    ~PieceSource()
    {
        SetReceiveFunction({});
        testSession.controlSocket = kNoSocket;
    }
    // Counts calls, including the one that reports the close, so 0 shows that the reader never
    // asked for input.
    int reads = 0;

private:
    // Returns what recv would: the bytes copied, or 0 for a closed connection. An empty string
    // among the pieces would therefore look like a close.
    long Next(char *buffer, size_t length)
    {
        ++reads;
        if (pieces_.empty())
            return 0;
        std::string &front = pieces_.front();
        const size_t n = std::min(length, front.size());
        std::memcpy(buffer, front.data(), n);
        // What did not fit stays at the front for the next read: a 200-byte piece read 82 bytes at
        // a time comes out as 82, 82 and 36.
        front.erase(0, n);
        if (front.empty())
            pieces_.pop_front();
        return static_cast<long>(n);
    }
    std::deque<std::string> pieces_;
};

class ReplyReaderTest : public EngineTest {};

TEST_F(ReplyReaderTest, ThreeLinesInOneReadComeFromPendingInputWithoutFurtherReads)
{
    PieceSource source({"220-first\r\n220-second\r\n220 last\r\n"});
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(ReplyText(), "220 last");
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(testSession.lastReplyCode, 220);
    EXPECT_TRUE(testSession.pendingInput.empty());
    const auto log = Log();
    EXPECT_EQ(log, (std::vector<std::string>{"220-first", "220-second", "220 last"}));
    EXPECT_EQ(testSession.commandDepth, 0);
    EXPECT_EQ(testSession.replyDepth, 0);
}

TEST_F(ReplyReaderTest, PendingInputSurvivesBetweenReplies)
{
    // Both replies arrive in one read of 18 bytes. The first call must stop after "200 one" and
    // leave the other line, with its line end, for the second call.
    PieceSource source({"200 one\r\n331 two\r\n"});
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(testSession.pendingInput, "331 two\r\n");
    EXPECT_EQ(ReadReply(testSession), ReplyIntermediate);
    EXPECT_EQ(ReplyText(), "331 two");
    EXPECT_EQ(source.reads, 1);
}

struct ReplyCase {
    const char *name;
    std::vector<std::string> pieces;
    ReplyClass expectedClass;
    // For a connection that closes too early this is 421, a code the reader supplies itself; no
    // such line was received.
    int expectedCode;
    // The text of the last line read, which need not hold the expected code: "220 partial" cut off
    // by a close stays as it is while the code becomes 421.
    std::string finalLine;
    std::vector<std::string> logged;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// ReplyCase; failures then show the row's name.
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

class ReplyCases : public EngineTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyCases, ReadReplyFollowsTheMultiLineRules)
{
    const ReplyCase &c = GetParam();
    PieceSource source(c.pieces);
    EXPECT_EQ(ReadReply(testSession), c.expectedClass);
    EXPECT_EQ(testSession.lastReplyCode, c.expectedCode);
    EXPECT_EQ(ReplyText(), c.finalLine);
    EXPECT_EQ(Log(), c.logged);
    EXPECT_EQ(testSession.commandDepth, 0);
}

// A NUL built apart from the text, because a literal turned into a string stops at its first NUL,
// and "\0220" would be read as the octal escape \022 followed by 0.
const std::string kNul(1, '\0');

// In a multi-line reply only the opening code followed by a blank ends it: after "230-welcome",
// "150 other" is text and "230 done" closes. Each name becomes part of a test name, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCases,
    ::testing::Values(
        ReplyCase{"single", {"220 ready\r\n"}, ReplyCompletion, 220, "220 ready", {"220 ready"}},
        ReplyCase{"strayLinesInside",
                  {"230-welcome\r\n   text\r\n150 other\r\n230 done\r\n"},
                  ReplyCompletion, 230, "230 done",
                  {"230-welcome", "   text", "150 other", "230 done"}},
        ReplyCase{"preliminary", {"123-a\r\n123 done\r\n"}, ReplyPreliminary, 123, "123 done", {"123-a", "123 done"}},
        ReplyCase{"firstLineWithoutCode", {"hello\r\n550 no\r\n"}, ReplyPermanent, 550, "550 no", {"hello", "550 no"}},
        ReplyCase{"codeAboveRangeIsText", {"600 x\r\n250 ok\r\n"}, ReplyCompletion, 250, "250 ok", {"600 x", "250 ok"}},
        ReplyCase{"leadingBlanksBeforeCode", {" 22 odd\r\n221 bye\r\n"}, ReplyCompletion, 221, "221 bye", {" 22 odd", "221 bye"}},
        ReplyCase{"byteByByte",
                  {"2", "2", "0", " ", "h", "i", "\r", "\n"},
                  ReplyCompletion, 220, "220 hi", {"220 hi"}},
        ReplyCase{"nulEndsTheTextOfItsLine",
                  {"ab" + kNul + "cd\r\n220 ok\r\n"},
                  ReplyCompletion, 220, "220 ok", {"ab", "220 ok"}},
        ReplyCase{"bytesAfterANulBelongToItsLine",
                  {"220-a" + kNul + "220 b\r\n220 c\r\n"},
                  ReplyCompletion, 220, "220 c", {"220-a", "220 c"}},
        ReplyCase{"bytesAbove127", {"220 caf\xc3\xa9 \xff\xfe\r\n"}, ReplyCompletion, 220, "220 caf\xc3\xa9 \xff\xfe",
                  {"220 caf\xc3\xa9 \xff\xfe"}},
        ReplyCase{"crWithoutLf", {"220 a\rb\r\n"}, ReplyCompletion, 220, "220 a\rb", {"220 a\rb"}},
        ReplyCase{"closedMidLine", {"220 partial"}, ReplyTransient, 421, "220 partial", {"220 partial"}},
        ReplyCase{"closedInsideMultiLine", {"230-one\r\n230-two\r\n"}, ReplyTransient, 421, "",
                  {"230-one", "230-two", ""}},
        ReplyCase{"closedBeforeAnything", {}, ReplyTransient, 421, "", {""}}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

TEST_F(ReplyReaderTest, LongLineIsCutWithinTheBoundAndTheRestIsTheNextLine)
{
    const std::string body(1500, 'a');
    // Each read gets a full 82 bytes: the line ends at the first count past 942.
    PieceSource source({"220-" + body + "\r\n220 end\r\n"});
    const int code = ReadReplyLine(testSession);
    EXPECT_EQ(code, 220);
    const std::string first = ReplyText();
    // Eleven reads give 902 bytes, still under the bound, and the twelfth brings 984. The other
    // 520 of the line's 1504 bytes come back as the next line, which has no code and so gives 0.
    EXPECT_EQ(first.size(), 12u * kReadChunk);
    EXPECT_GE(first.size(), kLineReadBound);
    EXPECT_LE(first.size(), 1023u);
    EXPECT_EQ(ReadReplyLine(testSession), 0);
    const std::string rest = ReplyText();
    EXPECT_EQ(first + rest, "220-" + body);
    EXPECT_EQ(ReadReplyLine(testSession), 220);
    EXPECT_EQ(ReplyText(), "220 end");
}

TEST_F(ReplyReaderTest, LongLineInSmallPiecesStaysWithinTheBound)
{
    const std::string line = "220-" + std::string(1496, 'b');
    const std::string stream = line + "\r\n220 end\r\n";
    std::vector<std::string> pieces;
    // Seven bytes do not divide the 1511 of the stream, so the last piece has six; substr stops at
    // the end by itself.
    for (size_t at = 0; at < stream.size(); at += 7)
        pieces.push_back(stream.substr(at, 7));
    PieceSource source(pieces);
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    const auto log = Log();
    // The 1500 bytes are cut once, as what is left after the first part is below the bound, and
    // the closing line makes three.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_GE(log[0].size(), kLineReadBound);
    EXPECT_LE(log[0].size(), 1023u);
    EXPECT_EQ(log[0] + log[1], line);
    EXPECT_EQ(log[2], "220 end");
}

TEST_F(ReplyReaderTest, EndlessTextWithoutLineEndIsReadInBoundedLines)
{
    std::vector<std::string> pieces(200, std::string(82, 'z'));
    PieceSource source(pieces);
    // No line here has a code, so the reply can end only when the 16400 bytes run out and the
    // source reports a close.
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    for (const std::string &line : Log())
        EXPECT_LE(line.size(), 1023u);
    EXPECT_EQ(testSession.cancelled, 1);
}

TEST_F(ReplyReaderTest, DroppedConnectionGives421WithoutAReadError)
{
    PieceSource source({});
    // A read of 0 bytes is an orderly close, so it gives 421 without the "rl-recv" message that a
    // read of -1 logs.
    EXPECT_EQ(ReadReplyLine(testSession), 421);
    EXPECT_EQ(testSession.cancelled, 1);
    EXPECT_FALSE(LoggedContaining("rl-recv"));
}

TEST_F(ReplyReaderTest, ReadErrorIsReportedAndGives421)
{
    SetReceiveFunction([](int, char *, size_t) { return -1L; });
    SetThreadBlockingHook({});
    testSession.controlSocket = kFakeSocket;
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    // No PieceSource is used here, so the fake socket number has to be taken back by hand.
    testSession.controlSocket = kNoSocket;
    EXPECT_EQ(testSession.lastReplyCode, 421);
    EXPECT_TRUE(LoggedContaining("rl-recv: "));
}

TEST_F(ReplyReaderTest, NoSocketReadsNothing)
{
    PieceSource source({"220 never\r\n"});
    // A session of its own without a socket; the source is ready to answer, so zero reads means
    // the reader stopped before asking.
    Session none;
    EXPECT_EQ(ReadReply(none), ReplyNone);
    EXPECT_EQ(ReadReplyLine(none), 0);
    EXPECT_EQ(source.reads, 0);
}

TEST_F(ReplyReaderTest, GreetingLinesGoToHostDetectionOnlyWhenAutomatic)
{
    std::vector<std::string> seen;
    SetBannerLineHandler([&](Session &, const char *line) { seen.emplace_back(line); });
    {
        PieceSource source({"220-Welcome\r\n220 ready\r\n"});
        testSession.greetingDetection = 1;
        ReadReply(testSession);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"220-Welcome", "220 ready"}));
    seen.clear();
    {
        PieceSource source({"220 ready\r\n"});
        // A fixed host type turns detection off, so the handler must see nothing of this greeting.
        currentProfile.hostType = 6001;
        ReadReply(testSession);
    }
    EXPECT_TRUE(seen.empty());
}

TEST(TrimTrailingBlanks, RemovesBlanksTabsCrAndLfOnlyAtTheEnd)
{
    const std::pair<std::string, std::string> cases[] = {
        {"abc \t\r\n", "abc"}, {" \t\r\n", ""}, {"", ""}, {"a b", "a b"}, {" lead", " lead"}, {"x\n\ry", "x\n\ry"}};
    for (const auto &[in, out] : cases) {
        std::string s = in;
        TrimTrailingBlanks(s);
        EXPECT_EQ(s, out) << in;
        std::string c = in;
        // The overload for a char pointer shortens the text in place by writing a NUL, and the
        // string's size does not follow; hence the comparison through c_str.
        TrimTrailingBlanks(c.data());
        EXPECT_STREQ(c.c_str(), out.c_str()) << in;
    }
}

// A NUL ends the text of its line, never the input: the lines after it,
// whether still buffered or yet to be read, are read as ever.
TEST_F(ReplyReaderTest, ANulEndsItsLineButNoInputIsDropped)
{
    using namespace std::string_literals;
    // The s suffix keeps the bytes after an embedded NUL, which a plain literal would lose on its
    // way into a string.
    const std::vector<std::string> pieces[] = {
        {"220-x\r\n220-y\0z\r\n220 done\r\n"s},               // NUL in what is buffered
        {"220-y\0z\r\n220 done\r\n"s},                         // NUL in the line being read
        {"220-y\0"s, "z\r\n220 done\r\n"s},                     // NUL ends a read
        {"220-x\r\n220-\0\0\0\r\n"s, "220 done\r\n"s},           // buffered NULs, then more to read
    };
    for (const auto &input : pieces) {
        // Without this, a "220-y" logged by an earlier input would satisfy the check at the end of
        // the loop.
        ClearLog();
        PieceSource source(input);
        EXPECT_EQ(ReadReply(testSession), ReplyCompletion) << testing::PrintToString(input);
        EXPECT_EQ(ReplyText(), "220 done");
        EXPECT_EQ(testSession.cancelled, 0);
        EXPECT_TRUE(Logged("220-y") || Logged("220-")) << testing::PrintToString(Log());
    }
}

// However many lines a reply has, they end: past kMaxReplyLines the
// connection counts as lost, as a silent one does.
TEST_F(ReplyReaderTest, AReplyEndsWithinTheLineBound)
{
    const auto lines = [](int n, const std::string &prefix) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += prefix + std::to_string(i) + "\r\n";
        return text;
    };
    {
        // With the closing line this makes exactly kMaxReplyLines lines, the longest reply that is
        // still accepted.
        PieceSource source({lines(kMaxReplyLines - 1, "211-feature ") + "211 end\r\n"});
        EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
        EXPECT_EQ(ReplyText(), "211 end");
    }
    {
        PieceSource source({lines(kMaxReplyLines + 5, "331-line ") + "331 end\r\n"});
        EXPECT_EQ(ReadReply(testSession), ReplyTransient);
        EXPECT_EQ(testSession.lastReplyCode, 421);
        EXPECT_TRUE(LoggedContaining("went on past 10000 lines"));
        // A loose ceiling, 4500 reads for 10000 lines: the whole input is about 149000 bytes, some
        // 1800 reads of 82.
        EXPECT_LE(source.reads, (kMaxReplyLines + 1) * 20 / 80 + 2000);
        EXPECT_EQ(testSession.commandDepth, 0);
        EXPECT_EQ(testSession.replyDepth, 0);
    }
    {
        // The 1xx replies of a greeting share one bound.
        testSession.cancelled = 0;
        // The reply given up above leaves lines unread, and they would be taken before the new
        // greeting.
        testSession.pendingInput.clear();
        PieceSource source({lines(kMaxReplyLines + 5, "120 wait ")});
        ReplyBounds greeting = StartReplyBounds(testSession);
        ReplyClass reply = ReplyPreliminary;
        int replies = 0;
        // The cap on replies keeps the test from running on if the shared bound should fail to
        // stop it.
        while (reply == ReplyPreliminary && !testSession.cancelled && replies < 2 * kMaxReplyLines) {
            reply = ReadReply(testSession, greeting);
            ++replies;
        }
        EXPECT_EQ(reply, ReplyTransient);
        // The 10000 allowed lines give as many preliminary replies, and the call after them
        // returns the transient one.
        EXPECT_EQ(replies, kMaxReplyLines + 1);
    }
}

} // namespace
