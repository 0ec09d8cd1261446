#pragma once
// A fixture for the settings dialogs: temporary folders and fresh records
// (SettingsFixture), the window layer started once, no queued answers, no
// hooks and a clean message history. Helpers act on controls as a user would.
#include "dialogs/dialog_support.h"
#include "dialogs/options_dialogs.h"
#include "config/settings_store.h"
#include "platform/profile_file.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/test_seams.h"
#include "resources/config_dialogs.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "tests/support/log_lines.h"
#include "dialogs/prompts.h"
#include "tests/config/settings_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

class SettingsDialogFixture : public SettingsFixture {
protected:
    // The session as the dialogs see it; the layers above own the real one.
    bool sessionConnected_ = false;
    bool sessionBusy_ = false;

    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_settings_dialogs";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }

    void SetUp() override
    {
        SettingsFixture::SetUp();
        ClearDialogActions();
        SetOptionsHooks({});
        SetMailAddressPromptForTest(nullptr);
        ClearMessageHistoryForTesting();
        mainWindow = nullptr;
        helpTopic = 0;
        sessionConnected_ = false;
        sessionBusy_ = false;
        SetSessionQueries({[this] { return sessionBusy_; }, [this] { return sessionConnected_; }});
        programSettings.helpPath = (testsupport::BinaryDir() / "TESSIV.HLP").string();
        programSettings.extensionListPath = (cwd_ / "TESSIV.EXT").string();
    }

    void TearDown() override
    {
        ClearDialogActions();
        SetOptionsHooks({});
        SetSessionQueries({});
        SettingsFixture::TearDown();
    }

    // Replaces a field's text by typing, as a user selecting all and typing would.
    static void Type(WindowHandle dialog, int id, const std::string &text)
    {
        WindowHandle field = GetControl(dialog, id);
        ASSERT_NE(field, nullptr) << "no control " << id;
        SelectEditText(field, 0, -1);
        if (text.empty())
            SetControlText(field, ""); // typing nothing over a selection is a Delete key
        else
            TypeText(field, text);
    }
    static void Click(WindowHandle dialog, int id)
    {
        WindowHandle button = GetControl(dialog, id);
        ASSERT_NE(button, nullptr) << "no control " << id;
        ClickButton(button);
    }
    // The next message box is answered with the button of this result id;
    // its text is kept in *text when given.
    static void Answer(int id, std::string *text = nullptr)
    {
        QueueDialogAction([id, text](WindowHandle box) {
            if (text)
                *text = DisplayedText(box);
            ClickButton(GetControl(box, id));
        });
    }
    static std::string Text(WindowHandle dialog, int id) { return GetControlText(GetControl(dialog, id)); }
    static bool Checked(WindowHandle dialog, int id) { return IsButtonChecked(GetControl(dialog, id)); }

    std::string Key(const std::string &section, const std::string &key) const
    {
        return ReadProfileString(programSettings.iniPath, section, key, "<absent>", 1024);
    }
    std::vector<std::string> Sections() const { return ListProfileSections(programSettings.iniPath); }

    static bool Logged(const std::string &part) { return testsupport::HasLineContaining(MessageHistory(), part); }

    // Screenshots go where a person can look at them.
    static std::string ShotPath(const std::string &name)
    {
        const char *dir = std::getenv("TESSIV_SHOTS_DIR");
        std::filesystem::path base = dir && *dir ? dir : "/tmp/shots";
        std::filesystem::create_directories(base);
        return (base / name).string();
    }
};
