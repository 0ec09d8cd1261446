#pragma once
// A logon test: a clean session, the window layer for the prompts, an
// initialisation file of its own for the firewall section, and a main window
// whose title the logon sets.
#include "tests/support/test_session.h"
#include "config/settings_store.h"
#include "engine/logon.h"
#include "engine/host_types.h"
#include "platform/profile_file.h"
#include "platform/ui/test_seams.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/prompts.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

inline void StartLayerForLogonTests()
{
    static int argc = 1;
    static char name[] = "test_logon";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

class LogonTest : public EngineTest {
protected:
    static void SetUpTestSuite() { StartLayerForLogonTests(); }

    void SetUp() override
    {
        EngineTest::SetUp();
        ClearDialogActions();
        helpTopic = 0;
        promptAnswer.clear();
        programSettings.iniPath = (dir_.path() / "TESSIV.INI").string();
        firewallSettings = FirewallSettings{};
        currentProfile = SessionProfile{};
        currentProfile.host = "127.0.0.1";
        currentProfile.userId = "bob";
        currentProfile.hostType = kHostAutoDetect;
        ResetServerFeatures(testSession);
        mainWindow = CreateTopWindow("Tessivane", Rect{0, 0, 400, 300});
    }

    void TearDown() override
    {
        ClearDialogActions();
        DropSession();
        DestroyWindow(mainWindow);
        mainWindow = nullptr;
        EngineTest::TearDown();
    }

    // Logs on to a server on this port, as the connect command does.
    int LogonTo(uint16_t port)
    {
        currentProfile.port = port;
        testSession.controlSocket = Logon(testSession, currentProfile);
        return testSession.controlSocket;
    }

    // Lets the connection go without QUIT: a scripted server has no answer for it.
    void DropSession()
    {
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        testSession.connected = 0;
    }

    // The next prompt: checks its question and help topic, then types the
    // answer and confirms it, or cancels when answer is null.
    void AnswerPrompt(std::string question, int topic, const char *answer, int *shown = nullptr)
    {
        QueueDialogAction([question, topic, answer = answer ? std::string(answer) : std::string(),
                           cancel = answer == nullptr, shown](WindowHandle dialog) {
            if (shown)
                ++*shown;
            EXPECT_EQ(GetControlText(GetControl(dialog, kIdPromptLabel)), question);
            EXPECT_EQ(helpTopic, topic);
            if (cancel) {
                ClickButton(GetControl(dialog, kIdCancelButton));
                return;
            }
            TypeText(GetControl(dialog, kIdPromptEdit), answer);
            ClickButton(GetControl(dialog, kIdOkButton));
        });
    }

    void WriteFirewall(const std::vector<std::pair<const char *, std::string>> &keys)
    {
        for (const auto &[key, value] : keys)
            ASSERT_TRUE(WriteProfileString(programSettings.iniPath, kFirewallSection, key, value));
    }

    // The logged texts and the saved log, for secrets that must not be there.
    std::string EverythingLogged()
    {
        std::string all;
        for (const std::string &line : Log())
            all += line + "\n";
        const std::string saved = (dir_.path() / "saved.log").string();
        EXPECT_TRUE(WriteMessageLog(saved));
        return all + testsupport::ReadFileBytes(saved);
    }

    std::string Title() { return GetControlText(mainWindow); }

    testsupport::TempDir dir_;
};

using Lines = std::vector<std::string>;

// The greeting and a logon answered at once, as most tests begin.
inline testsupport::Script LoggedOnAsBob(const std::string &greeting = "220 ready")
{
    return testsupport::Script().Greet(greeting).Expect("USER bob").Reply("230 in");
}
