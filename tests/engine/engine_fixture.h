/*
 * Puts the shared testSession, the program settings and the current profile into a known state
 * before each test, and takes the hooks down again afterwards. A test connects through ConnectTo
 * or LogOnAsTester, runs engine functions on testSession, then asks the log helpers what was
 * reported. The log sink and the readers share one mutex, so messages may arrive from another
 * thread than the test's.
 */
#pragma once
// Shared set-up for the engine tests: a clean session, debug texts on, and
// every logged message collected whole.
#include "tests/support/test_session.h"
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "log/message_log.h"
#include "tests/support/log_lines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageHistoryForTesting();
        programSettings.debugMessages = true;
        currentProfile.timeout = 65;
        currentProfile.hostType = 6000;
        Session &s = testSession;
        s.controlSocket = s.dataSocket = s.listenSocket = kNoSocket;
        s.connected = 0;
        s.commandDepth = 0;
        s.cancelled = 0;
        s.stopRequested = 0;
        s.lastReplyCode = 0;
        s.replyLine.fill('\0');
        s.pendingInput.clear();
        s.replyDepth = 0;
        s.greetingDetection = 0;
        // The sink captures this fixture, so it must be replaced before the object goes; TearDown
        // does that. The text is only a view, hence the copy into log_.
        SetLogWindowSink([this](std::string_view text) {
            std::lock_guard<std::mutex> hold(logLock_);
            log_.emplace_back(text);
        });
        InstallBlockingHook();
        SetThreadEventPump({});
        SetReplyTimerPeriodForTesting(0);
    }

    // Runs after a failed ASSERT as well, so sockets and hooks don't reach the next test.
    void TearDown() override
    {
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        SetLogWindowSink({});
        SetThreadEventPump({});
        SetReceiveFunction({});
        SetBannerLineHandler({});
        SetReplyTimerPeriodForTesting(0);
    }

    int ConnectTo(uint16_t port)
    {
        testSession.controlSocket = ConnectToHost(testSession, "127.0.0.1", port, "tcp");
        return testSession.controlSocket;
    }

    // A fresh session logged on as the test servers' user, tester, with
    // what FEAT offers noted; kNoSocket when any of it fails.
    int LogOnAsTester(uint16_t port)
    {
        ResetTransferType(testSession);
        const int s = ConnectTo(port);
        // The chain stops at the first step that fails. A socket already open then stays in
        // testSession, where TearDown releases it.
        if (s == kNoSocket || ReadReply(testSession) != ReplyCompletion || SendCommand(testSession, "USER tester") != ReplyIntermediate ||
            SendCommand(testSession, "PASS s3cret") != ReplyCompletion)
            return kNoSocket;
        testSession.connected = 1;
        NoteServerExtensions(testSession);
        return s;
    }

    std::vector<std::string> Log()
    {
        // Hands out a copy, so callers search it without holding the lock.
        std::lock_guard<std::mutex> hold(logLock_);
        return log_;
    }

    bool Logged(const std::string &text) { return testsupport::HasLine(Log(), text); }
    bool LoggedContaining(const std::string &part) { return testsupport::HasLineContaining(Log(), part); }

    void ClearLog()
    {
        std::lock_guard<std::mutex> hold(logLock_);
        log_.clear();
    }

    std::string ReplyText() const { return testSession.ReplyText(); }

private:
    std::mutex logLock_;
    std::vector<std::string> log_;
};
