// What the server offers is asked once after the logon and kept with the session.
#include "tests/support/test_session.h"
#include "engine/identify.h"
#include "engine/session_extensions.h"
#include "tests/engine/logon/logon_fixture.h"

namespace {

using testsupport::PyFtpServer;
using testsupport::ScriptedFtpServer;
using testsupport::TempDir;

class ExtensionsTest : public LogonTest {};

TEST_F(ExtensionsTest, PyftpdlibListsItsExtensionsAndUtf8IsSwitchedOn)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    currentProfile.userId = "tester";
    currentProfile.password = "s3cret-Py7";
    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_TRUE(testSession.extensions.mlst && testSession.extensions.utf8 && testSession.extensions.size && testSession.extensions.mdtm &&
                testSession.extensions.restStream && testSession.extensions.mfmt);
    EXPECT_TRUE(Logged("FEAT"));
    EXPECT_TRUE(Logged("OPTS UTF8 ON"));
    // The short line is the last message, so the status line shows it.
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "Server offers: " + DescribeExtensions(testSession.extensions));
    EXPECT_NE(Log().back().find("MLST"), std::string::npos);
    // Still in step after the multi-line reply.
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
    // The window identifies the server at its first listing, after FEAT:
    // what the server offers stands through it.
    IdentifyConnectedServer(testSession);
    EXPECT_TRUE(testSession.extensions.mlst && testSession.extensions.epsv);
    CloseSession(testSession);
    EXPECT_FALSE(testSession.extensions.mlst);
}

TEST_F(ExtensionsTest, RefusedOrEmptyFeatOffersNothingAndTheLogonStands)
{
    struct Case {
        const char *what;
        testsupport::Script feat;
    };
    const Case cases[] = {
        {"refused", LoggedOnAsBob().Expect("FEAT").Reply("500 FEAT not understood").Expect("NOOP").Reply("200 ok")},
        {"a 211 with no features", LoggedOnAsBob().Expect("FEAT").Reply({"211-Features:", "211 End"})
                                       .Expect("NOOP").Reply("200 ok")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testSession.extensions.mlst = true; // left from an earlier session
        ScriptedFtpServer server(c.feat);
        ASSERT_NE(LogonTo(server.Port()), kNoSocket);
        EXPECT_FALSE(testSession.extensions.mlst || testSession.extensions.utf8 || testSession.extensions.size);
        EXPECT_FALSE(LoggedContaining("OPTS"));
        EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
        EXPECT_TRUE(server.ScriptFollowed());
        DropSession();
        ClearLog();
    }
}

TEST_F(ExtensionsTest, FeatReplyThatNeverEndsIsBoundedAndOffersNothing)
{
    currentProfile.timeout = 5; // one tick: the reply's bound is two
    SetReplyTimerPeriodForTesting(200);
    std::string endless;
    for (int i = 0; i < 4000; ++i)
        endless += " X-FEATURE-" + std::to_string(i) + "\r\n";
    ScriptedFtpServer server(LoggedOnAsBob().Expect("FEAT").Reply("211-Features:").RawInPieces(endless, 64, 5));
    LogonTo(server.Port());
    EXPECT_FALSE(testSession.extensions.mlst);
    EXPECT_TRUE(LoggedContaining("did not end in time"));
    SetReplyTimerPeriodForTesting(0);
}

} // namespace
