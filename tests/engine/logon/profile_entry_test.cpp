// The session profile dialog as a user fills it in, with the port typed
// after the host, through OK to a logon with the profile it gives, as the
// Link-UP command does; against pyftpdlib on a free port.
#include "tests/support/test_session.h"
#include "dialogs/profile_dialog.h"
#include "logon_fixture.h"
#include "platform/ui/controls_extra.h"
#include "resources/config_dialogs.h"
#include "tests/engine/ipv6/ipv6_loopback.h"

namespace {

using namespace testsupport;

class ProfileEntryLogonTest : public LogonTest {
protected:
    void SetUp() override
    {
        LogonTest::SetUp();
        ForgetUnsavedProfiles();
        currentProfile = SessionProfile{}; // a new profile, as on a first start
    }
    void TearDown() override
    {
        ForgetUnsavedProfiles();
        LogonTest::TearDown();
    }

    // Fills in a new profile (plain FTP: the test server has no TLS) and
    // logs on with what OK gives.
    int LogonTypedAs(const std::string &hostField)
    {
        QueueDialogAction([&](WindowHandle d) {
            PickComboItem(GetControl(d, hostdlg::kSecurity), 0);
            TypeText(GetControl(d, hostdlg::kHost), hostField);
            TypeText(GetControl(d, hostdlg::kUserId), "tester");
            TypeText(GetControl(d, hostdlg::kPassword), "s3cret-Py7");
            ClickButton(GetControl(d, kIdOkButton));
        });
        EXPECT_EQ(ShowProfileDialog(mainWindow), 1);
        currentProfile = workingProfile;
        testSession.controlSocket = Logon(testSession, currentProfile);
        return testSession.controlSocket;
    }
};

TEST_F(ProfileEntryLogonTest, HostAndPortTypedTogetherLogOn)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    const std::string port = std::to_string(server.Port());
    ASSERT_NE(LogonTypedAs("127.0.0.1:" + port), kNoSocket);
    EXPECT_EQ(testSession.connected, 1);
    EXPECT_EQ(currentProfile.host, "127.0.0.1");
    EXPECT_EQ(currentProfile.port, server.Port());
    EXPECT_EQ(Title(), "Tessivane=> 127.0.0.1");
    EXPECT_FALSE(LoggedContaining("host entry"));
    CloseSession(testSession);
}

TEST_F(ProfileEntryLogonTest, AnIpv6LiteralInBracketsWithItsPortLogsOn)
{
    if (!HaveIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7", {"--host", "::1"});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start on ::1";
    ASSERT_NE(LogonTypedAs("[::1]:" + std::to_string(server.Port())), kNoSocket);
    EXPECT_EQ(testSession.connected, 1);
    EXPECT_EQ(currentProfile.host, "::1");
    EXPECT_EQ(currentProfile.port, server.Port());
    CloseSession(testSession);
}

} // namespace
