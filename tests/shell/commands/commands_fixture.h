/*
 * Runs the main window's commands in a test: SetUp puts the program-wide settings, profiles and
 * session flags into a known state, makes a temporary directory current, installs the commands and
 * opens the window. Tests then click rows and read back lists and the message history. Dialogs are
 * answered by actions queued beforehand, so Answer, Reply or the dialog action in ConnectWithOk
 * must come before the click or drop that opens the dialog. TearDown undoes this in reverse, so
 * derived fixtures call the base SetUp first and the base TearDown last.
 */
#pragma once
// The real main window with its commands installed, driven by the messages a
// user's clicks and keys send, on a temporary local directory.
#include "shell/window_session.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/logon.h"
#include "platform/system_dirs.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/message_box.h"
#include "resources/config_dialogs.h"
#include "resources/dialogs.h"
#include "shell/main_commands.h"
#include "dialogs/prompts.h"
#include "shell/startup.h"
#include "tests/shell/mainwindow/main_window_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class CommandsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Saved before the change below, as TearDown needs the original directory.
        startCwd_ = CurrentDirectory();
        ChangeCurrentDirectory(local_.str());
        programSettings.soundsOn = false;
        programSettings.verifyDeletes = true;
        programSettings.autoUpdateRemote = true;
        programSettings.doubleClickAction = 0;
        currentProfile = SessionProfile{};
        workingProfile = SessionProfile{};
        windowSession.cancelled = 0;
        windowSession.stopRequested = 0;
        InstallMainCommands();
        window_ = Open(900, 600);
        WireEngineToWindow(window_);
    }

    void TearDown() override
    {
        if (windowSession.controlSocket != kNoSocket)
            CloseSession(windowSession);
        // Repeated until the session no longer reads busy, so a test that set the state more than
        // once cannot leave it behind.
        while (IsTransferBusy(windowSession))
            SetTransferBusy(windowSession, 0);
        // An action no dialog consumed would otherwise answer the first dialog of a later test.
        ClearDialogActions();
        ChangeCurrentDirectory(startCwd_);
        MainWindowTest::TearDown();
    }

    void Click(int row)
    {
        ClickButton(Row(row));
        Pump(2);
    }

    // The next prompt gets this answer and OK.
    static void Answer(const std::string &text)
    {
        // The text is captured by value because the action runs after this function has returned.
        QueueDialogAction([text](WindowHandle prompt) {
            WindowHandle edit = GetControl(prompt, kIdPromptEdit);
            SetControlText(edit, "");
            TypeText(edit, text);
            ClickButton(GetControl(prompt, kIdOkButton));
        });
    }
    // The next message box is answered with this button, and counted.
    void Reply(int button)
    {
        // Counts boxes answered, not replies queued, so `boxes_` shows whether the question really
        // appeared.
        QueueDialogAction([this, button](WindowHandle box) {
            ++boxes_;
            ClickButton(GetControl(box, button));
        });
    }

    static std::vector<std::string> Items(WindowHandle list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < GetItemCount(list); ++i)
            items.push_back(GetItemText(list, i));
        return items;
    }
    // Returns the first item that starts with the prefix, or -1. "tree" would also match "tree2",
    // so names used in a test should not begin alike.
    static int IndexOf(WindowHandle list, const std::string &prefix)
    {
        for (int i = 0; i < GetItemCount(list); ++i)
            if (GetItemText(list, i).rfind(prefix, 0) == 0)
                return i;
        return -1;
    }
    static bool Logged(const std::string &text) { return testsupport::HasLine(MessageHistory(), text); }
    static bool LoggedContaining(const std::string &part)
    {
        return testsupport::HasLineContaining(MessageHistory(), part);
    }
    void Touch(const std::string &name, const std::string &content = "x")
    {
        std::ofstream(local_.path() / name) << content;
    }

    // A profile saved under "demo" that the profile dialog shows and OK takes.
    static void SaveDemoProfile(uint16_t port, const std::string &user, const std::string &password,
                                uint32_t retries = 0)
    {
        SessionProfile p;
        p.name = "demo";
        p.host = "127.0.0.1";
        p.port = port;
        p.userId = user;
        p.password = password;
        p.savePassword = true;
        p.retries = retries;
        p.hostType = kHostAutoDetect;
        SaveProfile(p);
        // The saved profile keeps the password, while the copy in memory is the same profile
        // without it.
        currentProfile = p;
        currentProfile.password.clear();
    }
    // The connect button, with OK in the profile dialog.
    void ConnectWithOk()
    {
        QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
        Click(kConnectButton);
    }

    testsupport::TempDir local_;
    std::string startCwd_;
    WindowHandle window_ = nullptr;
    int boxes_ = 0;
};
