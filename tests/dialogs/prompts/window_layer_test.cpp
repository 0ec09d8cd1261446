/*
 * Tests the layer beneath the dialogs: clicks, keys and timers have to arrive at a window
 * procedure as the right messages, and text has to be shown as written. The window procedures
 * record what they get in static or namespace-level variables, which a test that reads them clears
 * first. The thread running the tests is the GUI thread. When a worker opens a prompt or box, this
 * thread must go on processing events until the worker has finished, or the two would wait for
 * each other.
 */
#include "platform/ui/message_box.h"
#include "resources/dialogs.h"
#include "tests/dialogs/prompts/prompt_fixture.h"

#include <atomic>
#include <optional>
#include <vector>
#include <chrono>
#include <thread>

namespace {

using WindowLayerTest = PromptTest;

struct Seen {
    int commands = 0;
    int lastCommand = 0;
    int ticks = 0;
};
Seen seen;

// Counts commands and the ticks of timer 20, the one started below; the other messages a window
// receives leave the counters alone.
intptr_t RecordingProc(WindowHandle, const Message &message)
{
    if (message.kind == MessageKind::Command) {
        ++seen.commands;
        seen.lastCommand = message.id;
    } else if (message.kind == MessageKind::Timer && message.id == 20) {
        ++seen.ticks;
    }
    return 0;
}

// Runs pending events until done() or about rounds * 5 ms have passed.
template <class F> bool PumpUntil(F done, int rounds = 400)
{
    // The condition is tested before each round and once more at the end, so a change made by the
    // last round still counts. The default of 400 rounds waits at least two seconds if the
    // condition stays false.
    for (int i = 0; i < rounds && !done(); ++i) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(WindowLayerTest, ControlCommandsAndTimersReachTheWindowProcedure)
{
    seen = {};
    WindowHandle window = CreateTopWindow("main", {10, 10, 300, 200}, RecordingProc);
    WindowHandle button = CreateControl(window, ControlClass::Button, 9033, "Cancel", ctlstyle::kTabStop, {4, 4, 80, 24});
    ShowWindow(window, ShowMode::Normal);
    EXPECT_EQ(GetControl(window, 9033), button);
    ClickButton(button);
    EXPECT_EQ(seen.commands, 1);
    EXPECT_EQ(seen.lastCommand, 9033);

    SetTimer(window, 20, 5);
    // Two ticks, not one, show that the timer repeats.
    EXPECT_TRUE(PumpUntil([] { return seen.ticks >= 2; }));
    KillTimer(window, 20);
    // Taken after KillTimer. The 20 rounds that follow last about 100 ms, room for some twenty
    // more periods of 5 ms, so a timer still running would raise the count.
    int ticks = seen.ticks;
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(seen.ticks, ticks);
    DestroyWindow(window);
}

TEST_F(WindowLayerTest, ClickingAListItemSelectsItInTheModelAndTellsTheParent)
{
    // Static, so the window procedure below can reach it without capturing anything.
    static std::vector<std::pair<int, int>> commands; // id, notification
    commands.clear();
    WindowHandle window = CreateTopWindow("main", {10, 10, 300, 200}, [](WindowHandle, const Message &m) -> intptr_t {
        if (m.kind == MessageKind::Command)
            commands.emplace_back(m.id, m.notification);
        return 0;
    });
    WindowHandle list = CreateControl(window, ControlClass::ListBox, 1040, "", ctlstyle::kSorted | ctlstyle::kTabStop,
                                      {4, 4, 200, 150});
    ShowWindow(window, ShowMode::Normal);
    for (const char *name : {"b.txt", "a.txt", "cé.txt"})
        AddItem(list, name);
    // The list is sorted although "b.txt" was added first, so index 2 is the name starting with c
    // and index 0 is "a.txt".
    ClickItem(list, 2);
    EXPECT_EQ(GetSelectedItem(list), 2);
    EXPECT_EQ(GetItemText(list, GetSelectedItem(list)), "cé.txt");
    ClickItem(list, 0, true);
    EXPECT_EQ(GetSelectedItem(list), 0);
    // The single click sends one selection change; the double click sends a selection change of
    // its own and then the double-click notice, in that order.
    std::vector<std::pair<int, int>> expected{
        {1040, kNotifySelectionChanged}, {1040, kNotifySelectionChanged}, {1040, kNotifyDoubleClicked}};
    EXPECT_EQ(commands, expected);
    DestroyWindow(window);
}

TEST_F(WindowLayerTest, KeysAndTheCloseBoxSendTheMessagesAClickWould)
{
    struct Case {
        const char *what;
        std::function<void(WindowHandle)> act;
        std::optional<KeyCode> key; // a Key message expected, else a Command
        int command;
    } cases[] = {
        {"Escape", [](WindowHandle d) { PressKey(d, KeyCode::Escape); }, std::nullopt, kIdCancelButton},
        {"close box", [](WindowHandle d) { CloseWindow(d); }, std::nullopt, kIdCancelButton},
        {"Enter", [](WindowHandle d) { PressKey(d, KeyCode::Enter); }, std::nullopt, kIdOkButton},
        {"F1", [](WindowHandle d) { PressKey(d, KeyCode::F1); }, KeyCode::F1, 0},
        {"F2", [](WindowHandle d) { PressKey(d, KeyCode::F2); }, KeyCode::F2, 0},
    };
    static std::vector<Message> received;
    // Handles no command, so the dialog stays open whatever arrives; that is why the queued action
    // ends it explicitly.
    WindowProc recorder = [](WindowHandle dialog, const Message &m) -> intptr_t {
        if (m.kind == MessageKind::Command || m.kind == MessageKind::Key)
            received.push_back(m);
        // Puts the focus in the text field, so the keys are tried where a user would press them
        // while typing.
        if (m.kind == MessageKind::Init)
            SetFocus(GetControl(dialog, kIdPromptEdit));
        return 0;
    };
    for (const Case &c : cases) {
        received.clear();
        QueueDialogAction([&](WindowHandle dialog) {
            c.act(dialog);
            EndDialog(dialog, 0);
        });
        RunDialog(*FindDialogTemplate("DLG_INPUT"), nullptr, recorder);
        // Exactly one message: Enter or Escape arriving both as a key and as a command would be
        // handled twice. The assertion also guards the index below.
        ASSERT_EQ(received.size(), 1u) << c.what;
        if (c.key) {
            EXPECT_EQ(received[0].kind, MessageKind::Key) << c.what;
            EXPECT_EQ(received[0].key, *c.key) << c.what;
        } else {
            EXPECT_EQ(received[0].kind, MessageKind::Command) << c.what;
            EXPECT_EQ(received[0].id, c.command) << c.what;
        }
    }
}

TEST_F(WindowLayerTest, PromptFromAWorkerThreadRunsOnTheGuiThread)
{
    // Set last by the worker, so once it reads true the result and the answer have been written.
    std::atomic<bool> finished{false};
    int confirmed = -1;
    std::string answer;
    std::thread::id shownOn;
    QueueDialogAction([&](WindowHandle dialog) {
        shownOn = std::this_thread::get_id();
        TypeText(GetControl(dialog, kIdPromptEdit), "from the worker");
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    std::thread worker([&] {
        confirmed = PromptForText(&answer, "Local file name:");
        finished = true;
    });
    // This thread has to process events here, since it is the one that shows the worker's dialog.
    // Joining at once would leave both threads waiting.
    bool done = PumpUntil([&] { return finished.load(); });
    worker.join(); // the worker waits only for the GUI thread, which has run its dialog by now
    ASSERT_TRUE(done);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(answer, "from the worker");
    // Recorded inside the action, so it names the thread that ran the dialog and not the one that
    // asked for it.
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

TEST_F(WindowLayerTest, MessageBoxFromAWorkerThreadAnswersUnattended)
{
    std::atomic<bool> finished{false};
    int result = 0;
    // Capturing starts before the worker and ends after the join, so the worker's whole output
    // falls inside it.
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        result = ShowMessageBox("Tessivane", "Transfer failed.", MessageButtons::OkCancel);
        finished = true;
    });
    bool done = PumpUntil([&] { return finished.load(); });
    // Joined before ASSERT_TRUE, which leaves the test on failure: destroying a thread that is
    // still joinable would terminate the program.
    worker.join();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(err, "Tessivane: Transfer failed.\n");
}

// Server replies and file names reach boxes and labels: markup in them is
// shown as the characters it is, neither rendered nor a link to follow.
TEST_F(WindowLayerTest, MarkupInAMessageBoxOrALabelIsShownAsWritten)
{
    const std::string markup = "<h1>x</h1><a href='http://e'>y</a>";
    // Stays as it is if the action does not run, so the comparison fails with a telling text.
    std::string shown = "(no box)";
    // Only reads the text and clicks nothing; the box then has to close by itself.
    QueueDialogAction([&](WindowHandle box) { shown = DisplayedText(box); });
    ShowMessageBox("Tessivane", markup, MessageButtons::Ok, MessageIcon::Warning);
    EXPECT_EQ(shown, markup);

    WindowHandle window = CreateTopWindow("main", {10, 10, 300, 200}, RecordingProc);
    WindowHandle label = CreateControl(window, ControlClass::Static, 100, "", 0, {4, 4, 280, 40});
    // In the label the markup follows plain text, as it would in a server's reply, and it is set
    // after the control was created.
    SetControlText(label, "530 " + markup);
    EXPECT_EQ(DisplayedText(label), "530 " + markup);
    DestroyWindow(window);
}

} // namespace
