/*
 * Resets the shared globals the main window lives on before each test and takes everything down
 * afterwards. A test opens its own window through Open, acts on it, and lets posted events run
 * through the pump helpers before it checks the result. Teardown detaches the log first and
 * deletes the fonts once the window is gone.
 */
#pragma once
// A fresh main window for each test, on temporary settings folders.
#include "shell/window_session.h"
#include "dialogs/list_fonts.h"
#include "engine/session.h"
#include "engine/host_types.h"
#include "listing/remote_listing.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "shell/log_window.h"
#include "shell/main_window.h"
#include "log/message_log.h"
#include "tests/dialogs/prompts/prompt_fixture.h"
#include "tests/config/settings_fixture.h"

#include <chrono>
#include <thread>

using namespace mainlayout;

class MainWindowTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() { StartLayerForTests(); }

    void SetUp() override
    {
        SettingsFixture::SetUp();
        UseIni("[_config_]\n");
        ClearDialogActions();
        ClearMessageHistoryForTesting();
        ResetMainWindowState();
        mainWindowHooks = {};
        // A split of 0 asks the layout for its default place.
        SplitX = SplitY = 0;
        windowSession.connected = 0;
        windowSession.features = ServerFeatures{};
    }

    void TearDown() override
    {
        CloseMessageLog();
        SetMessageLogSinks({});
        // As the window closes in use: its temporary files go with it.
        if (mainWindow && mainWindowHooks.closing)
            mainWindowHooks.closing(mainWindow);
        FlushListingCache(windowSession);
        // A test that closed its window has left mainWindow null, so the window is not destroyed
        // twice.
        if (mainWindow)
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
        DeleteFonts();
        mainWindowHooks = {};
        windowSession.connected = 0;
        Pump(5);
        SettingsFixture::TearDown();
    }

    WindowHandle Open(int width, int height, bool alternate = false)
    {
        // Set before the creation, so that the controls are made for this arrangement.
        programSettings.alternateLayout = alternate;
        WindowHandle window = CreateMainWindow({10, 10, width, height});
        EXPECT_NE(window, nullptr);
        ShowWindow(window, ShowMode::Normal);
        Pump(5);
        return window;
    }

    WindowHandle Row(int row) const { return liveControls[row].window; }

    // Runs pending events until done() or about rounds * 5 ms.
    template <class F> static bool PumpUntil(F done, int rounds = 400)
    {
        // done() is asked before each wait, so a condition already met costs no time; 400 rounds
        // are about two seconds.
        for (int i = 0; i < rounds && !done(); ++i) {
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    static void Pump(int rounds) { PumpUntil([] { return false; }, rounds); }
};
