#include "config/settings.h"
#include "engine/control.h"
#include "log/message_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned> testPeriodMs{0};

// The window's timer driver is installed and removed on the GUI thread while
// a worker may start and stop the timer, so it is reached under a lock.
std::mutex driverLock;
ReplyTimerDriver timerDriver;
std::atomic<bool> driverInstalled{false};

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

// The ticks come on one thread (the window's timer is on the GUI thread)
// while others wait for replies, and a wait can only be cancelled by the
// thread that waits. So an expiry is left here for the thread that started
// that session's timer; its BlockingHook ends its own wait at the next slice.
// One list for every session, because one window timer ticks them all; a
// session leaves it when its timer stops or the session ends.
struct TimedWait {
    Session *session = nullptr;
    std::thread::id owner;
    bool expired = false;
};
std::mutex waitsLock;
std::vector<TimedWait> timedWaits;

std::vector<TimedWait>::iterator FindWait(const Session &session)
{
    return std::find_if(timedWaits.begin(), timedWaits.end(),
                        [&](const TimedWait &w) { return w.session == &session; });
}

size_t RunningWaits()
{
    return static_cast<size_t>(
        std::count_if(timedWaits.begin(), timedWaits.end(), [](const TimedWait &w) { return !w.expired; }));
}

thread_local std::function<bool()> threadEventPump;


void RunTimer(bool run)
{
    ReplyTimerDriver driver;
    {
        std::lock_guard<std::mutex> hold(driverLock);
        driver = timerDriver;
    }
    if (driver) {
        driver(run, ReplyTimerPeriodMs());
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

// On a thread inside a wait: an expiry of a timer this thread started ends
// the wait. A restart in the meantime voids it.
void EndOwnWaitOnExpiry()
{
    if (!IsBlockingCallInProgress())
        return;
    {
        std::lock_guard<std::mutex> hold(waitsLock);
        const auto mine = std::find_if(timedWaits.begin(), timedWaits.end(), [](const TimedWait &w) {
            return w.expired && w.owner == std::this_thread::get_id();
        });
        if (mine == timedWaits.end())
            return;
        mine->session->cancelled = 1;
        timedWaits.erase(mine);
    }
    LogMessage("Timer cancelled blocking call");
    CancelBlockingCall();
}

} // namespace

void StartReplyTimer(Session &session)
{
    bool alone = false;
    {
        std::lock_guard<std::mutex> hold(waitsLock);
        auto wait = FindWait(session);
        if (wait == timedWaits.end())
            wait = timedWaits.insert(timedWaits.end(), TimedWait{&session, {}, false});
        wait->owner = std::this_thread::get_id();
        wait->expired = false;
        alone = RunningWaits() == 1;
        // A time-out below one tick gives 0 ticks; the first tick then wraps
        // the count and the timer never fires, so such a setting means no
        // limit. Alone, the session restarts the timer and has whole ticks;
        // beside others the next tick may come at once, so it gets one more
        // rather than a time-out shorter than its profile's.
        const uint32_t ticks = session.profile->timeout / 5;
        session.timerTicks = ticks == 0 || alone ? ticks : ticks + 1;
    }
    if (alone)
        RunTimer(true);
}

void StopReplyTimer(Session &session)
{
    bool none = false;
    {
        std::lock_guard<std::mutex> hold(waitsLock);
        if (const auto wait = FindWait(session); wait != timedWaits.end())
            timedWaits.erase(wait);
        none = RunningWaits() == 0;
    }
    if (none)
        RunTimer(false);
}

void ForgetReplyTimer(Session &session)
{
    // From a destructor, maybe at exit: the list only, not the window's timer.
    std::lock_guard<std::mutex> hold(waitsLock);
    if (const auto wait = FindWait(session); wait != timedWaits.end())
        timedWaits.erase(wait);
}

void ReplyTimerTick(unsigned timerId)
{
    if (timerId != kReplyTimerId)
        return;
    bool none = false;
    {
        std::lock_guard<std::mutex> hold(waitsLock);
        // A window timer killed from another thread may still deliver a tick.
        if (RunningWaits() == 0)
            return;
        for (TimedWait &wait : timedWaits) {
            if (!wait.expired && --wait.session->timerTicks == 0)
                wait.expired = true;
        }
        none = RunningWaits() == 0;
    }
    if (none)
        RunTimer(false);
    EndOwnWaitOnExpiry();
}

void SetReplyTimerDriver(ReplyTimerDriver driver)
{
    RunTimer(false);
    std::lock_guard<std::mutex> hold(driverLock);
    driverInstalled = static_cast<bool>(driver);
    timerDriver = std::move(driver);
}

void SetReplyTimerPeriodForTesting(unsigned periodMs) { testPeriodMs = periodMs; }

unsigned ReplyTimerPeriodMs()
{
    const unsigned period = testPeriodMs;
    return period ? period : kReplyTimerPeriodMs;
}

bool BlockingHook()
{
    const bool handled = threadEventPump ? threadEventPump() : false;
    if (!driverInstalled && ClockTimerDue())
        ReplyTimerTick(kReplyTimerId);
    EndOwnWaitOnExpiry();
    return handled;
}

void InstallBlockingHook() { SetThreadBlockingHook([] { return BlockingHook(); }); }

void SetThreadEventPump(std::function<bool()> pump) { threadEventPump = std::move(pump); }
