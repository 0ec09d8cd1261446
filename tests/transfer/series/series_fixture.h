#pragma once
// A stand-in main window with the four lists a series reads, the current
// directory moved into a temporary folder, and the series run on a worker or
// on this (the GUI) thread.
#include "tests/support/test_remote.h"
#include "platform/ui/test_seams.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/prompts.h"
#include "engine/session_extensions.h"
#include "listing/remote_listing.h"
#include "shell/startup.h"
#include "tests/transfer/datatransfer/transfer_fixture.h"
#include "tests/support/both_servers.h"
#include "transfer/transfer_series.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

inline void StartSeriesLayer()
{
    static int argc = 1;
    static char name[] = "test_series";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

class SeriesTest : public TransferTest {
protected:
    static void SetUpTestSuite() { StartSeriesLayer(); }

    void SetUp() override
    {
        TransferTest::SetUp();
        ClearDialogActions();
        previousDir_ = std::filesystem::current_path();
        std::filesystem::create_directory(LocalDir());
        std::filesystem::current_path(LocalDir());
        programSettings.promptForNames = false;
        programSettings.autoUpdateRemote = true;
        programSettings.logTransfers = false;
        programSettings.fullDirInfo = false;
        programSettings.receiveUnique = false;
        ctrlShiftHeld = 0;
        useWorkerThreads = 1;
        currentProfile.passive = true;
        currentProfile.host = "series.test";
        SetTransferBusy(testSession, 0);
        window_ = CreateTopWindow("series", {40, 40, 600, 400});
        mainWindow = window_;
        using namespace ctlstyle;
        CreateControl(window_, ControlClass::ListBox, 924, "", kSorted, {0, 0, 140, 150});
        localFiles_ = CreateControl(window_, ControlClass::ListBox, 927, "", kSorted | kMultiSelect, {150, 0, 140, 150});
        // Unsorted: the order the server gave stays, as a test lays it out.
        CreateControl(window_, ControlClass::ListBox, 929, "", kMultiSelect, {300, 0, 140, 150});
        remoteFiles_ = CreateControl(window_, ControlClass::ListBox, 931, "", kSorted | kMultiSelect, {450, 0, 140, 150});
        SetRemoteRefreshHook([this] { ++refreshes_; });
    }

    void TearDown() override
    {
        AbortTransferWorker(testSession);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        WaitForTransferWorker(10000);
        SetRemoteRefreshHook({});
        ClearDialogActions();
        FlushListingCache(testSession);
        DestroyWindow(window_);
        mainWindow = nullptr;
        std::filesystem::current_path(previousDir_);
        SetTransferBusy(testSession, 0);
        TransferTest::TearDown();
    }

    std::filesystem::path LocalDir() const { return std::filesystem::path(Path("local")); }

    // Puts the names in a list and selects them all.
    static void SelectAll(WindowHandle list, const std::vector<std::string> &names)
    {
        ClearItems(list);
        for (const std::string &n : names)
            AddItem(list, n);
        for (int i = 0; i < GetItemCount(list); ++i)
            SetItemSelected(list, i, true);
    }

    // Logged on to a test pyftpdlib server as its tester, with what the
    // server offers noted, as the window logs on.
    void LogOnNotingExtensions(uint16_t port)
    {
        const int ctl = Attach(port);
        ASSERT_NE(ctl, kNoSocket);
        ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
        ASSERT_EQ(SendCommand(testSession, "USER tester"), ReplyIntermediate);
        ASSERT_EQ(SendCommand(testSession, "PASS s3cret"), ReplyCompletion);
        ResetTransferType(testSession);
        NoteServerExtensions(testSession);
    }

    // Waits for a worker series, serving its calls meanwhile.
    void FinishSeries()
    {
        ASSERT_TRUE(WaitForTransferWorker(30000)) << "the series did not end";
        EXPECT_EQ(IsTransferBusy(testSession), 0);
    }

    // The next prompt: its text is recorded; answer replaces the offered name, none cancels.
    void AnswerPrompt(std::optional<std::string> answer)
    {
        QueueDialogAction([this, answer](WindowHandle dialog) {
            prompts_.push_back(GetControlText(GetControl(dialog, kIdPromptLabel)));
            offered_.push_back(GetControlText(GetControl(dialog, kIdPromptEdit)));
            topics_.push_back(helpTopic);
            if (answer) {
                SetControlText(GetControl(dialog, kIdPromptEdit), *answer);
                ClickButton(GetControl(dialog, kIdOkButton));
            } else {
                ClickButton(GetControl(dialog, kIdCancelButton));
            }
        });
    }

    bool HeardCompleteSound() const
    {
        for (EventSound k : sounds_)
            if (k == EventSound::Complete)
                return true;
        return false;
    }

    // Pumps the GUI thread until pred holds (at most timeoutMs).
    template <class Pred> bool PumpUntil(Pred pred, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    WindowHandle window_ = nullptr;
    WindowHandle localFiles_ = nullptr;
    WindowHandle remoteFiles_ = nullptr;
    int refreshes_ = 0;
    std::vector<std::string> prompts_, offered_;
    std::vector<int> topics_;
    std::filesystem::path previousDir_;
};

// A series fixture against both real servers, logged on as each one's user;
// the parameter is true for vsftpd.
template <class Base> class WithBothServers : public Base, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        servers = std::make_unique<testsupport::BothServers>();
    }
    static void TearDownTestSuite() { servers.reset(); }

    bool Vsftpd() const { return this->GetParam(); }
    std::filesystem::path Root() const { return Vsftpd() ? servers->vsUser.path() : servers->pyRoot.path(); }

    void LogOn()
    {
        ASSERT_EQ(servers->vsftpdProblem, "");
        const uint16_t port = Vsftpd() ? static_cast<uint16_t>(servers->vsftpd.port()) : servers->py->Port();
        const int ctl = this->Attach(port);
        ASSERT_NE(ctl, kNoSocket);
        ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
        ASSERT_EQ(SendCommand(testSession, "USER %s", Vsftpd() ? testsupport::VsftpdServer::kUser : testsupport::kPyUser),
                  ReplyIntermediate);
        ASSERT_EQ(SendCommand(testSession, "PASS %s", Vsftpd() ? testsupport::VsftpdServer::kPassword : testsupport::kPyPassword),
                  ReplyCompletion);
        ResetTransferType(testSession);
    }

    static inline std::unique_ptr<testsupport::BothServers> servers;
};
