// Logons and replies against a real server (pyftpdlib).
#include "tests/support/test_session.h"
#include "engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

namespace {

using namespace testsupport;

// Sends single commands over a real connection, without the logon code, to check that each reply
// is matched to its command. ConnectTo only opens the connection, so the greeting has to be read
// before the first SendCommand, or each command would get the reply of the one before it.
class RealServerTest : public EngineTest {
protected:
    // Declared before the server, which is built on this path. Members are destroyed in reverse
    // order, so the server goes before its directory does.
    TempDir root;
    PyFtpServer server{root.path(), "tester", "s3cret"};
};

TEST_F(RealServerTest, AnonymousLogonAndQuit)
{
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(ReplyText(), "220 test server ready");
    // Intermediate means that the server wants more, here the password, and PASS then completes
    // the logon.
    EXPECT_EQ(SendCommand(testSession, "USER %s", "anonymous"), ReplyIntermediate);
    EXPECT_EQ(SendCommand(testSession, "PASS %s", "guest@example.org"), ReplyCompletion);
    EXPECT_EQ(testSession.lastReplyCode, 230);
    EXPECT_EQ(SendCommand(testSession, "QUIT"), ReplyCompletion);
    EXPECT_EQ(testSession.lastReplyCode, 221);
}

TEST_F(RealServerTest, UserLogonMultiLineHelpAndRefusedPassword)
{
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(SendCommand(testSession, "USER %s", "tester"), ReplyIntermediate);
    EXPECT_EQ(SendCommand(testSession, "PASS %s", "wrong"), ReplyPermanent);
    EXPECT_EQ(testSession.lastReplyCode, 530);
    // The 530 leaves the connection open but ends this attempt, so the user name is sent again
    // before the right password.
    EXPECT_EQ(SendCommand(testSession, "USER %s", "tester"), ReplyIntermediate);
    EXPECT_EQ(SendCommand(testSession, "PASS %s", "s3cret"), ReplyCompletion);
    // HELP is a multi-line reply: it must be read to its end, or the next
    // command would get the rest of it as its answer.
    EXPECT_EQ(SendCommand(testSession, "HELP"), ReplyCompletion);
    EXPECT_EQ(testSession.lastReplyCode, 214);
    EXPECT_EQ(SendCommand(testSession, "PWD"), ReplyCompletion);
    EXPECT_EQ(ReplyText(), "257 \"/\" is the current directory.");
    EXPECT_EQ(SendCommand(testSession, "QUIT"), ReplyCompletion);
    // Looks through the whole history at the end, when the accepted password has been sent.
    for (const std::string &line : MessageHistory())
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

} // namespace
