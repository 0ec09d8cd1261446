// The remote file-system commands against a scripted server: the X-forms, the
// parent directory, the VMS forms and the directory password.
#include "tests/support/test_session.h"
#include "engine/remote_commands.h"
#include "remote_fixture.h"
#include "resources/dialogs.h"
#include "resources/help_topics.h"
#include "tests/support/ftp_servers.h"

#include <functional>

namespace {

using namespace testsupport;

// One command run against a scripted server: the call to make, the exact dialogue it must cause
// and the reply class it must return.
struct CommandCase {
    const char *what;
    std::function<ReplyClass(Session &)> run;
    // The order counts. An empty list means that nothing may be sent.
    std::vector<std::pair<std::string, std::string>> exchanges; // each command the server must get, its reply
    ReplyClass result;
};

class RemoteCommandTest : public RemoteTest {
protected:
    // Plays one case on a connection of its own. testSession.connected stays 0, so the commands
    // under test need just an open control socket.
    void Check(const CommandCase &c)
    {
        SCOPED_TRACE(c.what);
        Script script;
        // The whole script is built before the server starts.
        for (const auto &[command, reply] : c.exchanges)
            script.Expect(command).Reply(reply);
        ScriptedFtpServer server(script);
        ASSERT_NE(ConnectTo(server.Port()), kNoSocket);
        EXPECT_EQ(c.run(testSession), c.result);
        // The returned class alone would not reveal a skipped or additional command: "MKD 550" and
        // "RMD 500" both end as ReplyPermanent, the first after one command and the second after
        // two.
        EXPECT_TRUE(server.ScriptFollowed(5000));
        // Released here so that the next case, often in the same test, begins without the old
        // socket.
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
};

// 500 and 550 fall into the same reply class, so the choice of the X-form has to rest on the exact
// code. The X-form's own reply then becomes the result, as with "RMD 500", where XRMD is answered
// with 550. DELE has no such second form here.
TEST_F(RemoteCommandTest, ExperimentalFormsFollowOnlyA500)
{
    const CommandCase cases[] = {
        {"MKD 500", [](Session &s) { return MakeRemoteDirectory(s, "new"); },
         {{"MKD new", "500 what?"}, {"XMKD new", "257 made"}}, ReplyCompletion},
        {"MKD 550", [](Session &s) { return MakeRemoteDirectory(s, "new"); }, {{"MKD new", "550 exists"}},
         ReplyPermanent},
        {"RMD 500", [](Session &s) { return RemoveRemoteDirectory(s, "old"); },
         {{"RMD old", "500 what?"}, {"XRMD old", "550 not empty"}}, ReplyPermanent},
        {"CWD 500", [](Session &s) { return ChangeRemoteDirectory(s, "pub"); },
         {{"CWD pub", "500 what?"}, {"XCWD pub", "250 ok"}}, ReplyCompletion},
        {"PWD 500", [](Session &s) { return PrintRemoteDirectory(s); }, {{"PWD", "500 what?"}, {"XPWD", "257 \"/x\""}},
         ReplyCompletion},
        {"DELE 500 is not repeated", [](Session &s) { return DeleteRemoteFile(s, "f"); }, {{"DELE f", "500 what?"}},
         ReplyPermanent},
        // Names and typed commands go out as they stand: a "%" is just a character.
        {"percent in a name", [](Session &s) { return DeleteRemoteFile(s, "100%s.txt"); },
         {{"DELE 100%s.txt", "250 gone"}}, ReplyCompletion},
        {"raw command", [](Session &s) { return SendRawCommand(s, "SITE CHMOD 644 %n"); },
         {{"SITE CHMOD 644 %n", "200 done"}}, ReplyCompletion},
        // Only the exact-case verbs fetch a listing; "list" is an ordinary command.
        {"lower-case list", [](Session &s) { return SendRawCommand(s, "list -l"); }, {{"list -l", "500 unknown"}},
         ReplyPermanent},
    };
    for (const CommandCase &c : cases)
        Check(c);
}

TEST_F(RemoteCommandTest, ParentDirectoryGoesAsCdupWithItsFallback)
{
    // With CDUP enabled, ".." can take up to three steps. A 502 to CDUP leads to "CWD ..", and a
    // 500 to that leads on to "XCWD ..", since the fallback goes through the ordinary CWD path
    // with its own X-form.
    testSession.features.useCdup = true;
    Check({"CDUP taken", [](Session &s) { return ChangeRemoteDirectory(s, ".."); }, {{"CDUP", "250 ok"}},
           ReplyCompletion});
    Check({"CDUP refused", [](Session &s) { return ChangeRemoteDirectory(s, ".."); },
           {{"CDUP", "502 no"}, {"CWD ..", "250 ok"}}, ReplyCompletion});
    Check({"CDUP and CWD unknown", [](Session &s) { return ChangeRemoteDirectory(s, ".."); },
           {{"CDUP", "500 no"}, {"CWD ..", "500 no"}, {"XCWD ..", "250 ok"}}, ReplyCompletion});
    // With the feature off, ".." is sent like any other directory name.
    testSession.features.useCdup = false;
    Check({"no CDUP", [](Session &s) { return ChangeRemoteDirectory(s, ".."); }, {{"CWD ..", "250 ok"}},
           ReplyCompletion});
}

TEST_F(RemoteCommandTest, VmsSubdirectoryFormFirst)
{
    // Under this host type a plain name is first tried as a subdirectory: "SUBDIR" becomes
    // "[.SUBDIR]". Only a 5xx reply brings the second attempt with the name as typed. A name
    // already in brackets, such as "[USER.X]", goes out unchanged.
    currentProfile.hostType = kHostVmsUcx;
    Check({"subdirectory", [](Session &s) { return ChangeRemoteDirectory(s, "SUBDIR"); },
           {{"CWD [.SUBDIR]", "250 ok"}}, ReplyCompletion});
    Check({"refused subdirectory", [](Session &s) { return ChangeRemoteDirectory(s, "SUBDIR"); },
           {{"CWD [.SUBDIR]", "550 no such"}, {"CWD SUBDIR", "250 ok"}}, ReplyCompletion});
    Check({"full path", [](Session &s) { return ChangeRemoteDirectory(s, "[USER.X]"); },
           {{"CWD [USER.X]", "250 ok"}}, ReplyCompletion});
    // Any other answer than 5xx is the answer.
    Check({"transient", [](Session &s) { return ChangeRemoteDirectory(s, "SUBDIR"); },
           {{"CWD [.SUBDIR]", "421 bye"}}, ReplyTransient});
}

TEST_F(RemoteCommandTest, EmptyDirectorySendsNothing)
{
    // A fresh Session that was never connected: an empty name has to return before any socket is
    // needed, and having nothing to change counts as completion.
    Session none;
    EXPECT_EQ(ChangeRemoteDirectory(none, ""), ReplyCompletion);
    EXPECT_TRUE(Log().empty());
}

TEST_F(RemoteCommandTest, LineBreaksInNamesNeverReachTheServer)
{
    // CR and LF end a command on the control connection, so "a\r\nDELE precious" would arrive as
    // two commands. The empty exchange list demands that not even the part before the break is
    // sent, and ReplyNone tells that no reply was read.
    Check({"mkdir", [](Session &s) { return MakeRemoteDirectory(s, "a\r\nDELE precious"); }, {}, ReplyNone});
    Check({"cwd", [](Session &s) { return ChangeRemoteDirectory(s, "x\nRMD y"); }, {}, ReplyNone});
}

WindowHandle PasswordEntry(WindowHandle dialog) { return GetControl(dialog, kIdPromptEdit); }

TEST_F(RemoteCommandTest, DirectoryPasswordPromptSendsAcctUnlogged)
{
    // Cleared so that the prompt starts without a text and the first OK is an empty answer.
    currentProfile.account = "";
    std::string shownLabel;
    int shownTopic = -1;
    // The first answer is empty: the prompt comes again.
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    // The label and the help topic are read while the dialog is open, because neither can be
    // relied on after it closes.
    QueueDialogAction([&](WindowHandle d) {
        shownLabel = GetControlText(GetControl(d, kIdPromptLabel));
        shownTopic = helpTopic;
        TypeText(PasswordEntry(d), "dir-secret");
        ClickButton(GetControl(d, kIdOkButton));
    });
    // The 332 opens the prompt, the answer goes out as ACCT, and the 230 to ACCT, not the 332,
    // decides the result.
    Check({"332 then ACCT", [](Session &s) { return ChangeRemoteDirectory(s, "vault"); },
           {{"CWD vault", "332 need account"}, {"ACCT dir-secret", "230 ok"}}, ReplyCompletion});
    EXPECT_EQ(shownLabel, "Password required:");
    EXPECT_EQ(shownTopic, kHelpLogonPassword);
    // The accepted password stays in the profile, while the prompt's own buffer is emptied so that
    // it doesn't keep a second copy.
    EXPECT_EQ(currentProfile.account, "dir-secret");
    EXPECT_TRUE(promptAnswer.empty());
    // The log shows the command with its argument masked. The loop then looks through each line,
    // so the password can't slip in by way of another message.
    EXPECT_TRUE(Logged("ACCT xxxxxx"));
    for (const std::string &line : Log())
        EXPECT_EQ(line.find("dir-secret"), std::string::npos) << line;
}

// A 331 opens the same prompt as a 332. After Cancel no ACCT is sent, so the class of the CWD
// reply is returned and the stored account text is left as it was.
TEST_F(RemoteCommandTest, CancelledDirectoryPasswordLeavesTheIntermediateClass)
{
    currentProfile.account = "kept";
    std::string offered;
    QueueDialogAction([&](WindowHandle d) {
        offered = GetControlText(PasswordEntry(d));
        ClickButton(GetControl(d, kIdCancelButton));
    });
    Check({"cancelled", [](Session &s) { return ChangeRemoteDirectory(s, "vault"); },
           {{"CWD vault", "331 password"}}, ReplyIntermediate});
    EXPECT_EQ(offered, "kept"); // the prompt starts from the profile's account text
    EXPECT_EQ(currentProfile.account, "kept");
}

} // namespace
