/*
 * Passes transfer events to callbacks held in one program-wide report, and keeps the session's
 * byte count even when nothing is shown.
 */
#include "engine/transfer_report.h"

#include "engine/session.h"

namespace {

TransferReport &InstalledReport()
{
    // Built on first use, so a report can be installed during static initialization too.
    static TransferReport report;
    return report;
}

} // namespace

void SetTransferReport(TransferReport report) { InstalledReport() = std::move(report); }

const TransferReport &CurrentTransferReport() { return InstalledReport(); }

void ReportOpen(Session &session, TransferDirection direction)
{
    session.transfer.moved = 0;
    if (!session.reportShown)
        return;
    // f refers into the installed report, so a callback must not replace that report while
    // running.
    if (const auto &f = CurrentTransferReport().open)
        f(session, direction);
}

void ReportProgress(Session &session, uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total)
{
    // A reset, with both ticks zero, keeps the count: after 4096 bytes moved stays 4096.
    if (startTick != 0 || nowTick != 0)
        session.transfer.moved = bytes;
    if (!session.reportShown)
        return;
    if (const auto &f = CurrentTransferReport().progress)
        f(bytes, startTick, nowTick, total);
}

void ReportSummary(Session &session, const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                   bool failed)
{
    if (!session.reportShown)
        return;
    if (const auto &f = CurrentTransferReport().summary)
        f(session, verb, bytes, startTick, endTick, failed);
}

void ReportClose(Session &session)
{
    if (!session.reportShown)
        return;
    if (const auto &f = CurrentTransferReport().close)
        f();
}

void ReportSound(EventSound kind)
{
    // No session is consulted, so reportShown does not silence sounds.
    if (const auto &f = CurrentTransferReport().sound)
        f(kind);
}
