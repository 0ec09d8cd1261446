#include "engine/control.h"
#include "engine/session.h"

#include <mutex>

Session sessionState;

namespace {
// The program's one lock: it guards transferBusy and nothing else.
std::mutex transferBusyLock;
} // namespace

void SetTransferBusy(int value)
{
    std::lock_guard<std::mutex> hold(transferBusyLock);
    sessionState.transferBusy = value;
}

int IsTransferBusy()
{
    std::lock_guard<std::mutex> hold(transferBusyLock);
    return sessionState.transferBusy;
}
