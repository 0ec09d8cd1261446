/*
 * Provides the fixture under which the prompt, dialog and window tests run: SetUp empties the
 * action queue and the shared prompt variables, and TearDown destroys a main window still set. A
 * test that destroys mainWindow itself must therefore null it.
 */
#pragma once
// Starts the window layer once and leaves each test a clean prompt state.
#include "config/settings.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/prompts.h"
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

inline void StartLayerForTests()
{
    // Static, so the arguments stay valid after this returns.
    static int argc = 1;
    static char name[] = "test_prompts";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

// Screenshots go where a person can look at them.
inline std::string ShotPath(const std::string &name)
{
    const char *dir = std::getenv("TESSIV_SHOTS_DIR");
    // An empty variable counts the same as an unset one.
    std::filesystem::path base = dir && *dir ? dir : "/tmp/shots";
    std::filesystem::create_directories(base);
    return (base / name).string();
}

class PromptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartLayerForTests(); }

    void SetUp() override
    {
        // Actions left by a failed test would otherwise drive the next test's dialog.
        ClearDialogActions();
        helpTopic = 0;
        promptAnswer.clear();
        mainWindow = nullptr;
        programSettings.helpPath = (testsupport::BinaryDir() / "TESSIV.HLP").string();
        programSettings.scaleFonts = false;
    }

    void TearDown() override
    {
        ClearDialogActions();
        if (mainWindow)
            DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }
};
