/*
 * Resets the global session, settings and profile before each test, and afterwards removes what
 * the test left in them. Tests connect with ConnectTo(), call the engine on testSession, then read
 * the outcome from the list controls and from log lines collected through a sink. Since that state
 * is shared by the whole process, a derived fixture that overrides SetUp() has to call this one
 * first and make its own settings after it.
 */
#pragma once
// A clean session with the window layer running and a stand-in main window
// that holds the three remote controls the listing code fills.
#include "tests/support/test_session.h"
#include "config/settings.h"
#include "engine/control.h"
#include "engine/host_types.h"
#include "listing/listing_cache.h"
#include "listing/remote_listing.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

class RemoteTest : public ::testing::Test {
protected:
    // Runs once for each test suite, not once per program. Static storage keeps argc and the
    // argument strings valid after the call returns.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_listing";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }

    void SetUp() override
    {
        // Listing files go to a folder of the test's own.
        const char *old = std::getenv("TMPDIR");
        // The value is copied because setenv() below may invalidate the pointer from getenv(). The
        // flag tells an empty TMPDIR from one that was not set.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp.str().c_str(), 1);

        ClearMessageHistoryForTesting();
        ClearDialogActions();
        programSettings = ProgramSettings{};
        // Has to follow the reset above, which would undo it.
        programSettings.debugMessages = true;
        currentProfile = SessionProfile{};
        ResetServerFeatures(testSession);
        testSession.features.serverIdentified = true; // tests that want identification clear it
        Session &s = testSession;
        // Only marks the sockets as absent and closes nothing; TearDown() has released the control
        // socket of the previous test.
        s.controlSocket = s.dataSocket = s.listenSocket = kNoSocket;
        s.connected = 0;
        s.commandDepth = 0;
        s.cancelled = 0;
        s.lastReplyCode = 0;
        s.replyLine.fill('\0');
        s.pendingInput.clear();
        s.replyDepth = 0;
        SetTransferBusy(testSession, 0);
        testSession.listingCache.entries.clear();
        testSession.listingFile.clear();
        testSession.remoteDir = kUndecipherable;
        helpTopic = 0;
        promptAnswer.clear();
        // The sink and Log() take the same lock, so lines may arrive while a test reads them.
        SetLogWindowSink([this](std::string_view text) {
            std::lock_guard<std::mutex> hold(logLock_);
            log_.emplace_back(text);
        });
        InstallBlockingHook();

        mainWindow = CreateTopWindow("main", {0, 0, 600, 400});
        history = CreateControl(mainWindow, ControlClass::ComboBox, kIdRemoteDirHistory, "",
                                ctlstyle::kSorted | ctlstyle::kDropDown, {0, 0, 300, 20});
        // This list sorts itself, while the file list below keeps insertion order; the expected
        // vectors in the tests depend on that.
        dirs = CreateControl(mainWindow, ControlClass::ListBox, kIdRemoteDirList, "", ctlstyle::kSorted,
                             {0, 30, 150, 300});
        files = CreateControl(mainWindow, ControlClass::ListBox, kIdRemoteFileList, "", 0, {160, 30, 400, 300});
    }

    void TearDown() override
    {
        // Comes before DestroyWindow() because flushing also empties the history box, and before
        // TMPDIR is restored.
        FlushListingCache(testSession);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        testSession.connected = 0;
        // The sink holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetLogWindowSink({});
        ClearDialogActions();
        DestroyWindow(mainWindow);
        mainWindow = nullptr;
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    int ConnectTo(uint16_t port)
    {
        testSession.controlSocket = ConnectToHost(testSession, "127.0.0.1", port, "tcp");
        return testSession.controlSocket;
    }

    static std::vector<std::string> Items(WindowHandle list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < GetItemCount(list); ++i)
            items.push_back(GetItemText(list, i));
        return items;
    }

    // Returns a copy, so callers can loop over the lines without holding the lock.
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> hold(logLock_);
        return log_;
    }

    bool Logged(const std::string &text) { return testsupport::HasLine(Log(), text); }
    bool LoggedContaining(const std::string &part) { return testsupport::HasLineContaining(Log(), part); }

    testsupport::TempDir tmp;
    WindowHandle history = nullptr, dirs = nullptr, files = nullptr;

private:
    std::string oldTmp_;
    bool hadTmp_ = false;
    std::mutex logLock_;
    std::vector<std::string> log_;
};
