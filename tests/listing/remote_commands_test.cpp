// The remote file-system commands against a scripted server: the X-forms, the
// parent directory, the VMS forms and the directory password.
#include "engine/remote_commands.h"
#include "remote_fixture.h"
#include "resources/dialogs.h"
#include "resources/help_topics.h"
#include "tests/support/ftp_servers.h"

#include <functional>

namespace {

using namespace testsupport;

// One ReadCommand and one reply per answer the server gives.
std::vector<ServerStep> Answers(const std::vector<std::string> &replies)
{
    std::vector<ServerStep> script;
    for (const std::string &reply : replies) {
        script.push_back(ReadCommand());
        script.push_back(Send(reply + "\r\n"));
    }
    return script;
}

struct CommandCase {
    const char *what;
    std::function<ReplyClass(int)> run;
    std::vector<std::string> replies;
    std::vector<std::string> sent;
    ReplyClass result;
};

class RemoteCommandTest : public RemoteTest {
protected:
    void Check(const CommandCase &c)
    {
        SCOPED_TRACE(c.what);
        ScriptedFtpServer server(Answers(c.replies));
        const int s = ConnectTo(server.Port());
        ASSERT_NE(s, kNoSocket);
        EXPECT_EQ(c.run(s), c.result);
        EXPECT_TRUE(server.WaitScriptDone(5000));
        EXPECT_EQ(server.Transcript(), c.sent);
        sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    }
};

TEST_F(RemoteCommandTest, ExperimentalFormsFollowOnlyA500)
{
    const CommandCase cases[] = {
        {"MKD 500", [](int s) { return MakeRemoteDirectory(s, "new"); }, {"500 what?", "257 made"},
         {"MKD new", "XMKD new"}, ReplyCompletion},
        {"MKD 550", [](int s) { return MakeRemoteDirectory(s, "new"); }, {"550 exists"}, {"MKD new"},
         ReplyPermanent},
        {"RMD 500", [](int s) { return RemoveRemoteDirectory(s, "old"); }, {"500 what?", "550 not empty"},
         {"RMD old", "XRMD old"}, ReplyPermanent},
        {"CWD 500", [](int s) { return ChangeRemoteDirectory(s, "pub"); }, {"500 what?", "250 ok"},
         {"CWD pub", "XCWD pub"}, ReplyCompletion},
        {"PWD 500", [](int s) { return PrintRemoteDirectory(s); }, {"500 what?", "257 \"/x\""}, {"PWD", "XPWD"},
         ReplyCompletion},
        {"DELE 500 is not repeated", [](int s) { return DeleteRemoteFile(s, "f"); }, {"500 what?"}, {"DELE f"},
         ReplyPermanent},
        // Names and typed commands go out as they stand: a "%" is just a character.
        {"percent in a name", [](int s) { return DeleteRemoteFile(s, "100%s.txt"); }, {"250 gone"},
         {"DELE 100%s.txt"}, ReplyCompletion},
        {"raw command", [](int s) { return SendRawCommand(s, "SITE CHMOD 644 %n"); }, {"200 done"},
         {"SITE CHMOD 644 %n"}, ReplyCompletion},
        // Only the exact-case verbs fetch a listing; "list" is an ordinary command.
        {"lower-case list", [](int s) { return SendRawCommand(s, "list -l"); }, {"500 unknown"}, {"list -l"},
         ReplyPermanent},
    };
    for (const CommandCase &c : cases)
        Check(c);
}

TEST_F(RemoteCommandTest, ParentDirectoryGoesAsCdupWithItsFallback)
{
    serverFeatures.useCdup = true;
    Check({"CDUP taken", [](int s) { return ChangeRemoteDirectory(s, ".."); }, {"250 ok"}, {"CDUP"},
           ReplyCompletion});
    Check({"CDUP refused", [](int s) { return ChangeRemoteDirectory(s, ".."); }, {"502 no", "250 ok"},
           {"CDUP", "CWD .."}, ReplyCompletion});
    Check({"CDUP and CWD unknown", [](int s) { return ChangeRemoteDirectory(s, ".."); },
           {"500 no", "500 no", "250 ok"}, {"CDUP", "CWD ..", "XCWD .."}, ReplyCompletion});
    serverFeatures.useCdup = false;
    Check({"no CDUP", [](int s) { return ChangeRemoteDirectory(s, ".."); }, {"250 ok"}, {"CWD .."},
           ReplyCompletion});
}

TEST_F(RemoteCommandTest, VmsSubdirectoryFormFirst)
{
    currentProfile.hostType = kHostVmsUcx;
    Check({"subdirectory", [](int s) { return ChangeRemoteDirectory(s, "SUBDIR"); }, {"250 ok"},
           {"CWD [.SUBDIR]"}, ReplyCompletion});
    Check({"refused subdirectory", [](int s) { return ChangeRemoteDirectory(s, "SUBDIR"); },
           {"550 no such", "250 ok"}, {"CWD [.SUBDIR]", "CWD SUBDIR"}, ReplyCompletion});
    Check({"full path", [](int s) { return ChangeRemoteDirectory(s, "[USER.X]"); }, {"250 ok"},
           {"CWD [USER.X]"}, ReplyCompletion});
    // Any other answer than 5xx is the answer.
    Check({"transient", [](int s) { return ChangeRemoteDirectory(s, "SUBDIR"); }, {"421 bye"},
           {"CWD [.SUBDIR]"}, ReplyTransient});
}

TEST_F(RemoteCommandTest, EmptyDirectorySendsNothing)
{
    EXPECT_EQ(ChangeRemoteDirectory(kNoSocket, ""), ReplyCompletion);
    EXPECT_TRUE(Log().empty());
}

TEST_F(RemoteCommandTest, LineBreaksInNamesNeverReachTheServer)
{
    Check({"mkdir", [](int s) { return MakeRemoteDirectory(s, "a\r\nDELE precious"); }, {}, {}, ReplyNone});
    Check({"cwd", [](int s) { return ChangeRemoteDirectory(s, "x\nRMD y"); }, {}, {}, ReplyNone});
}

WindowHandle PasswordEntry(WindowHandle dialog) { return GetControl(dialog, kIdPromptEdit); }

TEST_F(RemoteCommandTest, DirectoryPasswordPromptSendsAcctUnlogged)
{
    currentProfile.account = "";
    std::string shownLabel;
    int shownTopic = -1;
    // The first answer is empty: the prompt comes again.
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    QueueDialogAction([&](WindowHandle d) {
        shownLabel = GetControlText(GetControl(d, kIdPromptLabel));
        shownTopic = helpTopic;
        TypeText(PasswordEntry(d), "dir-secret");
        ClickButton(GetControl(d, kIdOkButton));
    });
    Check({"332 then ACCT", [](int s) { return ChangeRemoteDirectory(s, "vault"); },
           {"332 need account", "230 ok"}, {"CWD vault", "ACCT dir-secret"}, ReplyCompletion});
    EXPECT_EQ(shownLabel, "Password required:");
    EXPECT_EQ(shownTopic, kHelpLogonPassword);
    EXPECT_EQ(currentProfile.account, "dir-secret");
    EXPECT_TRUE(promptAnswer.empty());
    EXPECT_TRUE(Logged("ACCT xxxxxx"));
    for (const std::string &line : Log())
        EXPECT_EQ(line.find("dir-secret"), std::string::npos) << line;
}

TEST_F(RemoteCommandTest, CancelledDirectoryPasswordLeavesTheIntermediateClass)
{
    currentProfile.account = "kept";
    std::string offered;
    QueueDialogAction([&](WindowHandle d) {
        offered = GetControlText(PasswordEntry(d));
        ClickButton(GetControl(d, kIdCancelButton));
    });
    Check({"cancelled", [](int s) { return ChangeRemoteDirectory(s, "vault"); }, {"331 password"},
           {"CWD vault"}, ReplyIntermediate});
    EXPECT_EQ(offered, "kept"); // the prompt starts from the profile's account text
    EXPECT_EQ(currentProfile.account, "kept");
}

} // namespace
