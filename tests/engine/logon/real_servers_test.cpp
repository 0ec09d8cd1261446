// Logon, failed logon and identification against real servers: vsftpd and pyftpdlib.
#include "tests/support/test_session.h"
#include "engine/identify.h"
#include "logon_fixture.h"
#include "tests/support/vsftpd_server.h"

namespace {

using namespace testsupport;

// Takes accounts through logons on servers that really run. LogonAndIdentify covers the whole life
// of a session, from logon through identification and one further command to its closing, and
// WrongPassword covers the refusal. Both work on the shared profile, session and log, so a session
// has to be closed before the next logon, and the log cleared, or texts from one account would
// satisfy the checks for the next.
struct Account {
    const char *user;
    const char *password;
};

class RealServerLogonTest : public LogonTest {
protected:
    // Logs on, identifies the server and checks what a UNIX server offers.
    void LogonAndIdentify(uint16_t port, Account account)
    {
        currentProfile.userId = account.user;
        currentProfile.password = account.password;
        // Set again for each account, because identification writes the type it found into the
        // profile and the next logon would start from that.
        currentProfile.hostType = kHostAutoDetect;
        const int socket = LogonTo(port);
        ASSERT_NE(socket, kNoSocket);
        EXPECT_EQ(testSession.connected, 1);
        EXPECT_EQ(Title(), "Tessivane=> 127.0.0.1");
        const auto buttons = IdentifyConnectedServer(testSession);
        ASSERT_TRUE(buttons.has_value());
        EXPECT_EQ(currentProfile.hostType, kHostUnix);
        EXPECT_EQ(*buttons, (RemoteButtonStates{true, true, true, true}));
        EXPECT_TRUE(Logged("Host type (2): UNIX (standard)"));
        // The connection is still in step: the next command gets its own reply.
        EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
        CloseSession(testSession);
        EXPECT_EQ(testSession.controlSocket, kNoSocket);
        // Closing also takes back the features found for this server, so they cannot be applied to
        // the next one.
        EXPECT_FALSE(testSession.features.mkdEnabled);
        // Checked after the session is closed, so that the search covers everything logged from
        // the greeting to the end.
        EXPECT_EQ(EverythingLogged().find(account.password), std::string::npos);
    }

    void WrongPassword(uint16_t port, const char *user)
    {
        currentProfile.userId = user;
        // An unusual text, so that finding it in the log can only mean that the password was
        // written there.
        currentProfile.password = "Not-the-password9";
        EXPECT_EQ(LogonTo(port), kNoSocket);
        EXPECT_TRUE(Logged("logon failure, so quitting"));
        EXPECT_EQ(testSession.connected, 0);
        EXPECT_EQ(EverythingLogged().find("Not-the-password9"), std::string::npos);
    }
};

TEST_F(RealServerLogonTest, Pyftpdlib)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    LogonAndIdentify(server.Port(), {"tester", "s3cret-Py7"});
    ClearLog();
    // Unlike the vsftpd set up below, this server wants a password for anonymous too, so the
    // account carries one.
    LogonAndIdentify(server.Port(), {"anonymous", "guest@example.org"});
    ClearLog();
    WrongPassword(server.Port(), "tester");
}

TEST_F(RealServerLogonTest, Vsftpd)
{
    TempDir anonRoot, userRoot;
    VsftpdServer server;
    // Start returns the reason for a failure, and an empty text when the server is running.
    const std::string why = server.Start(anonRoot.path(), userRoot.path());
    ASSERT_EQ(why, "") << "vsftpd did not start";
    const auto port = static_cast<uint16_t>(server.port());
    LogonAndIdentify(port, {VsftpdServer::kUser, VsftpdServer::kPassword});
    ClearLog();

    // Anonymous logons need no password here: USER is answered with 230.
    currentProfile.userId = "anonymous";
    // No prompt answer is queued, so this works only because the server does not ask for a
    // password.
    currentProfile.password.clear();
    ASSERT_NE(LogonTo(port), kNoSocket);
    EXPECT_FALSE(LoggedContaining("PASS"));
    CloseSession(testSession);
    ClearLog();

    WrongPassword(port, VsftpdServer::kUser);
}

} // namespace
