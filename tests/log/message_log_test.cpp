/*
 * Checks the message log, which keeps a bounded history shared by the whole process, shows the two
 * newest texts on the status lines and passes texts on to a log window. The fixture empties the
 * history and installs sinks that record what they are given; a test then logs, scrolls or saves
 * and compares the records with MessageHistory and StatusViewPosition. The sinks point into the
 * fixture, so they must be taken out before it goes.
 */
#include "log/message_log.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// The log holds a pointer to this switch, so a plain assignment in the middle of a test takes
// effect with the next message.
bool debugShown = false;

// What the status lines and the log window were given.
class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageHistoryForTesting();
        debugShown = false;
        SetDebugMessageSwitch(&debugShown);
        MessageLogSinks sinks;
        sinks.setStatusLine = [this](StatusLine line, const std::string &text, bool repaintNow) {
            (line == StatusLine::Upper ? upper : lower) = text;
            ++statusUpdates;
            lastRepaintNow = repaintNow;
        };
        // The view is copied into a string, as its text need not outlive the call.
        sinks.appendToLogWindow = [this](std::string_view text) { window.emplace_back(text); };
        SetMessageLogSinks(std::move(sinks));
    }
    void TearDown() override { SetMessageLogSinks({}); }

    void LogNumbered(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            LogFormatted("message %d", i);
    }

    std::string upper, lower;
    int statusUpdates = 0;
    bool lastRepaintNow = false;
    std::vector<std::string> window;
};

TEST_F(MessageLogTest, SixtyFirstMessagePushesOutTheOldest)
{
    LogNumbered(1, 61);
    const auto history = MessageHistory();
    // The history holds 60, so the first of 61 goes. Positions count from 0: the lower line shows
    // entry 59.
    ASSERT_EQ(history.size(), kHistoryEntries);
    EXPECT_EQ(history.front(), "message 2");
    EXPECT_EQ(history.back(), "message 61");
    for (const std::string &entry : history)
        EXPECT_FALSE(entry.empty());
    EXPECT_EQ(lower, "message 61");
    EXPECT_EQ(upper, "message 60");
    EXPECT_TRUE(lastRepaintNow);
    EXPECT_EQ(StatusViewPosition(), 59);
    EXPECT_EQ(window.size(), 61u);
}

TEST_F(MessageLogTest, DebugTextsOnlyWithDebugMessages)
{
    LogMessage("connected");
    LogFormatted("[%u] Socket closed.", 7u);
    EXPECT_EQ(MessageHistory(), (std::vector<std::string>{"connected"}));
    EXPECT_EQ(lower, "connected");
    EXPECT_EQ(window.size(), 1u);

    // The hidden text was dropped, not stored: otherwise it, and not "connected", would move to
    // the upper line now.
    debugShown = true;
    LogFormatted("[%u] Socket closed.", 7u);
    EXPECT_EQ(lower, "[7] Socket closed.");
    EXPECT_EQ(upper, "connected");
    EXPECT_EQ(window.back(), "[7] Socket closed.");
}

TEST_F(MessageLogTest, LongMessageIsWholeInTheWindowAndCutElsewhere)
{
    // An entry takes 99 bytes. In the next text 98 letters and a two-byte character make 100, so
    // the character goes as a whole and 98 stay.
    const std::string text(150, 'm');
    LogMessage(text);
    EXPECT_EQ(window.back(), text);
    EXPECT_EQ(lower, text.substr(0, kHistoryEntryMax));
    EXPECT_EQ(MessageHistory().back(), text.substr(0, kHistoryEntryMax));

    // The cut never splits a character.
    LogMessage(std::string(98, 'a') + "\xc3\xa9" + "tail");
    EXPECT_EQ(MessageHistory().back(), std::string(98, 'a'));

    // Bytes that are not UTF-8 are cut at the capacity.
    LogMessage(std::string(120, '\x80'));
    EXPECT_EQ(MessageHistory().back(), std::string(kHistoryEntryMax, '\x80'));

    // Formatted texts have a limit of their own, applied before the window gets them, unlike the
    // 150 letters given to LogMessage above.
    LogFormatted("%s", std::string(300, 'f').c_str());
    EXPECT_EQ(window.back(), std::string(kFormattedMessageMax, 'f'));
}

TEST_F(MessageLogTest, ScrollingStopsAtBothEnds)
{
    LogNumbered(0, 4);
    ASSERT_EQ(StatusViewPosition(), 4);
    ScrollStatusLines(-1);
    EXPECT_EQ(lower, "message 3");
    EXPECT_EQ(upper, "message 2");
    EXPECT_FALSE(lastRepaintNow);
    ScrollStatusLines(-1);
    ScrollStatusLines(-1);
    // 1 is the lowest position, as the upper line needs entry 0 above it.
    EXPECT_EQ(StatusViewPosition(), 1);
    EXPECT_EQ(lower, "message 1");
    EXPECT_EQ(upper, "message 0");
    // A scroll that can't move must not redraw either, hence the count.
    const int updates = statusUpdates;
    ScrollStatusLines(-1);
    EXPECT_EQ(StatusViewPosition(), 1);
    EXPECT_EQ(statusUpdates, updates);
    for (int i = 0; i < 3; ++i)
        ScrollStatusLines(+1);
    EXPECT_EQ(lower, "message 4");
    EXPECT_EQ(upper, "message 3");
    const int atNewest = statusUpdates;
    ScrollStatusLines(+1);
    EXPECT_EQ(StatusViewPosition(), 4);
    EXPECT_EQ(statusUpdates, atNewest);
    // A new message brings the view back to the newest pair.
    ScrollStatusLines(-1);
    LogMessage("newest");
    EXPECT_EQ(StatusViewPosition(), 5);
    EXPECT_EQ(lower, "newest");
}

TEST_F(MessageLogTest, ScrollingAnEmptyOrSingleHistoryShowsNothing)
{
    ScrollStatusLines(-1);
    ScrollStatusLines(+1);
    LogMessage("only");
    ScrollStatusLines(+1);
    ScrollStatusLines(-1);
    // The one update is the lower line for "only"; with no second entry there is no pair to scroll
    // to.
    EXPECT_EQ(statusUpdates, 1);
}

TEST_F(MessageLogTest, SaveWritesExactlyTheStoredLines)
{
    testsupport::TempDir dir;
    LogMessage("first");
    LogMessage(std::string(150, 's'));
    LogMessage("third");
    const auto path = dir.path() / "saved.log";
    ASSERT_TRUE(WriteMessageLog(path.string()));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "first\n" + std::string(99, 's') + "\nthird\n");

    // 3 + 70 messages were logged and 60 are kept, so the oldest saved is number 11.
    LogNumbered(1, 70);
    ASSERT_TRUE(WriteMessageLog(path.string()));
    const std::string saved = testsupport::ReadFileBytes(path);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 60);
    EXPECT_EQ(saved.rfind("message 11\n", 0), 0u);

    EXPECT_FALSE(WriteMessageLog((dir.path() / "missing" / "x.log").string()));
}

TEST_F(MessageLogTest, LogWindowOpenedLateGetsTheHistoryThenEachNewMessage)
{
    SetMessageLogSinks({});
    LogNumbered(1, 10);
    // Taking the history first and installing the sink next, with nothing logged between, leaves
    // no gap and no double.
    std::vector<std::string> late = MessageHistory();
    ASSERT_EQ(late.size(), 10u);
    SetLogWindowSink([&](std::string_view text) { late.emplace_back(text); });
    LogMessage("eleventh");
    ASSERT_EQ(late.size(), 11u);
    EXPECT_EQ(late.front(), "message 1");
    EXPECT_EQ(late.back(), "eleventh");
}

TEST_F(MessageLogTest, StartupBannerNamesTheSocketLayerAndTheProgram)
{
    ShowStartupBanner();
    const auto history = MessageHistory();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].rfind("WINSOCK.DLL: ", 0), 0u);
    EXPECT_GT(history[0].size(), 13u);
    EXPECT_EQ(history[1].rfind("Tessivane  v3.34b , ", 0), 0u);
}

TEST_F(MessageLogTest, TwoThreadsLoggingKeepTheHistoryWhole)
{
    // The recording sinks have no lock, so they go before two threads log at once.
    SetMessageLogSinks({});
    auto writer = [](const char *who) {
        for (int i = 0; i < 2000; ++i)
            LogFormatted("%s %d", who, i);
    };
    std::thread worker(writer, "worker");
    writer("gui");
    worker.join();
    const auto history = MessageHistory();
    EXPECT_EQ(history.size(), kHistoryEntries);
    // A half-written or mixed entry would show as a wrong start.
    for (const std::string &entry : history)
        EXPECT_TRUE(entry.rfind("worker ", 0) == 0 || entry.rfind("gui ", 0) == 0) << entry;
}

} // namespace
