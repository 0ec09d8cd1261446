#include "config/settings.h"
#include "engine/control.h"
#include "log/message_log.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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

// The ticks may come on one thread (the window's timer is on the GUI thread)
// while another waits for the reply, and a wait can only be cancelled by the
// thread that waits. So the expiry is left here for the thread that started
// the timer; its BlockingHook ends its own wait at the next slice.
struct TimeOut {
    std::atomic<Session *> session{nullptr}; // whose reply is waited for
    std::atomic<bool> running{false};
    std::atomic<uint64_t> started{0}; // which start of the timer is the current one
    std::atomic<uint64_t> expired{0}; // the start whose time ran out, 0 for none
    std::atomic<std::thread::id> owner{};
};
TimeOut timeOut;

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

// On the thread that started the timer, inside a wait: an expiry of this
// start of the timer ends the wait. A restart in the meantime voids it.
void EndOwnWaitOnExpiry()
{
    uint64_t due = timeOut.expired.load();
    if (due == 0 || due != timeOut.started.load() || timeOut.owner.load() != std::this_thread::get_id() ||
        !IsBlockingCallInProgress())
        return;
    if (!timeOut.expired.compare_exchange_strong(due, 0))
        return;
    LogMessage("Timer cancelled blocking call");
    if (Session *session = timeOut.session.load())
        session->cancelled = 1;
    CancelBlockingCall();
}

} // namespace

void StartReplyTimer(Session &session)
{
    // A time-out below one tick gives 0 ticks; the first tick then wraps the
    // count and the timer never fires, so such a setting means no limit.
    session.timerTicks = currentProfile.timeout / 5;
    timeOut.session = &session;
    timeOut.owner = std::this_thread::get_id();
    timeOut.expired = 0;
    ++timeOut.started;
    timeOut.running = true;
    RunTimer(true);
}

void StopReplyTimer()
{
    timeOut.running = false;
    timeOut.expired = 0;
    RunTimer(false);
}

void ReplyTimerTick(unsigned timerId)
{
    // A window timer killed from another thread may still deliver a tick.
    if (timerId != kReplyTimerId || !timeOut.running)
        return;
    const uint64_t start = timeOut.started.load();
    Session *session = timeOut.session.load();
    if (!session || --session->timerTicks != 0)
        return;
    StopReplyTimer();
    timeOut.expired = start;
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
