#include "config/settings.h"
#include "engine/control.h"
#include "shell/message_log.h"

#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

unsigned testPeriodMs = 0;
ReplyTimerDriver timerDriver;

// The engine's own timer, used while no window timer is installed: a due time
// that BlockingHook checks between the slices of a wait. Start and stop may
// come from either thread, so it has a lock of its own.
struct ClockTimer {
    std::mutex lock;
    bool running = false;
    Clock::time_point due;
    Clock::duration period{};
};
ClockTimer clockTimer;

thread_local std::function<bool()> threadEventPump;


void RunTimer(bool run)
{
    if (timerDriver) {
        timerDriver(run, ReplyTimerPeriodMs());
        return;
    }
    std::lock_guard<std::mutex> hold(clockTimer.lock);
    clockTimer.running = run;
    if (run) {
        clockTimer.period = std::chrono::milliseconds(ReplyTimerPeriodMs());
        clockTimer.due = Clock::now() + clockTimer.period;
    }
}

// One tick per call at most, like a window timer that coalesces late ticks.
bool ClockTimerDue()
{
    std::lock_guard<std::mutex> hold(clockTimer.lock);
    if (!clockTimer.running || Clock::now() < clockTimer.due)
        return false;
    clockTimer.due += clockTimer.period;
    return true;
}

} // namespace

void StartReplyTimer()
{
    // A time-out below one tick gives 0 ticks; the first tick then wraps the
    // count and the timer never fires, so such a setting means no limit.
    sessionState.timerTicks = currentProfile.timeout / 5;
    RunTimer(true);
}

void StopReplyTimer() { RunTimer(false); }

void ReplyTimerTick(unsigned timerId)
{
    if (timerId != kReplyTimerId)
        return;
    if (--sessionState.timerTicks != 0)
        return;
    StopReplyTimer();
    if (IsBlockingCallInProgress()) {
        LogMessage("Timer cancelled blocking call");
        sessionState.cancelled = 1;
        CancelBlockingCall();
    }
}

void SetReplyTimerDriver(ReplyTimerDriver driver)
{
    RunTimer(false);
    timerDriver = std::move(driver);
}

void SetReplyTimerPeriodForTesting(unsigned periodMs) { testPeriodMs = periodMs; }

unsigned ReplyTimerPeriodMs() { return testPeriodMs ? testPeriodMs : kReplyTimerPeriodMs; }

bool BlockingHook()
{
    const bool handled = threadEventPump ? threadEventPump() : false;
    if (!timerDriver && ClockTimerDue())
        ReplyTimerTick(kReplyTimerId);
    return handled;
}

void InstallBlockingHook() { SetThreadBlockingHook([] { return BlockingHook(); }); }

void SetThreadEventPump(std::function<bool()> pump) { threadEventPump = std::move(pump); }
