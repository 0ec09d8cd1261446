#include "transfer/transfer_progress.h"

#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/session.h"
#include "listing/local_listing.h"
#include "platform/sockets.h"
#include "platform/system_dirs.h"
#include "platform/text_cut.h"
#include "platform/wave_sound.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "transfer/progress_text.h"
#include "transfer/queue_plan.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

WindowHandle statusDialog = nullptr;
WindowHandle progressTarget = nullptr;
Rect savedStatusRect;

namespace {

constexpr size_t kStatusTextMax = 511;
constexpr uint32_t kProgressPeriodMs = 500;

int barPercent = 0;
std::string barText;
// Written on the GUI thread, read first by the thread that runs the transfer.
std::atomic<uint32_t> lastProgressTick{0};
bool subclassed = false;
LabelProc previousFillProc = nullptr;
// Set on the GUI thread when the user cancels in the status dialog; the
// summary on the worker tells a cancel from a failure by it.
std::atomic<bool> cancelRequested{false};

// The transfer the dialog shows, taken when the transfer asked for the
// dialog; GUI thread only, so the transfer may go on to the next file.
struct ShownTransfer {
    Session *session = nullptr; // whose transfer it is; outlives the dialog
    TransferDirection direction = TransferDirection::None;
    std::string name;
    std::string status; // the server's preliminary reply, or our own "Sending ..." line
    uint64_t offset = 0;
};
ShownTransfer shown;
// The whole file in bytes, 0 when unknown; GUI thread only.
uint64_t wholeSize = 0;

// The bar at percent of the whole file; nothing while the size is unknown.
void ShowBar(uint32_t percent, WindowHandle dialog = statusDialog)
{
    if (!subclassed || !dialog)
        return;
    if (WindowHandle bar = GetControl(dialog, kIdProgressBar))
        SendLabelText(bar, std::to_string(percent) + "%", static_cast<intptr_t>(percent));
}

// What goes where, the name shortened in its middle to the line's width.
void ShowHeadline(WindowHandle dialog, bool cancelled)
{
    WindowHandle label = GetControl(dialog, kIdStatusText);
    if (!label)
        return;
    SetControlText(label, FitHeadline(shown.direction, shown.name, shown.session ? shown.session->profile->host : std::string(), cancelled,
                                      GetClientRect(label).width,
                                      [label](std::string_view text) { return TextWidth(label, text); }));
}

WindowHandle mainLocalProgress = nullptr;
WindowHandle mainRemoteProgress = nullptr;
std::function<void()> cancelHook;
std::function<std::tm()> logClock;
std::function<void(EventSound)> soundObserver;
std::function<void(EventSound, bool)> soundOutputObserver;

// Step 2 of the dialog's closing, for OK, the close request and Cancel when
// nothing can be aborted.
void CloseStatusDialog(bool cancel)
{
    WindowHandle dialog = statusDialog;
    if (!dialog)
        return;
    savedStatusRect = GetWindowRect(dialog);
    if (subclassed) {
        SubclassLabel(GetControl(dialog, kIdProgressBar), previousFillProc);
        subclassed = false;
        previousFillProc = nullptr;
    }
    statusDialog = nullptr;
    progressTarget = nullptr;
    DestroyModelessDialog(dialog);
    if (!shown.session)
        return;
    if (cancel) {
        shown.session->cancelled = 1;
        if (cancelHook)
            cancelHook();
    }
    shown.session->transfer.direction = TransferDirection::None;
}

// The whole file's size: a receive's engine knows what comes in this run
// (announced, asked for, or a resume's rest); our own line of a send gives
// the whole file; failing both, the size the list showed for the chosen entry.
uint64_t WholeSize(Session &session)
{
    if (const int64_t coming = shown.direction == TransferDirection::Receive ? session.transfer.expectedSize.load() : 0;
        coming > 0)
        return shown.offset + static_cast<uint64_t>(coming);
    if (const int64_t announced = ExpectedSizeFromStatusText(shown.status); announced > 0)
        return static_cast<uint64_t>(announced) + (shown.direction == TransferDirection::Receive ? shown.offset : 0);
    return lastEntrySize > 0 ? static_cast<uint64_t>(lastEntrySize) : 0;
}

void InitStatusDialog(WindowHandle dialog)
{
    if (savedStatusRect.y != 0)
        MoveWindow(dialog, savedStatusRect);
    else
        CenterDialog(dialog);
    // The server's reply is in the log already; the headline says what goes where.
    ShowHeadline(dialog, false);

    barPercent = 0;
    barText.clear();
    Session &session = *shown.session;
    wholeSize = WholeSize(session);
    // The receive loop's time left counts what is still to come in this run.
    session.transfer.expectedSize = wholeSize > shown.offset ? static_cast<int64_t>(wholeSize - shown.offset) : 0;

    progressTarget = GetControl(dialog, kIdProgressText);
    if (wholeSize > 0) {
        previousFillProc = SubclassLabel(GetControl(dialog, kIdProgressBar), FillProc);
        subclassed = true;
        // A resume starts where the last receive or send broke off.
        ShowBar(ProgressPercent(shown.offset, wholeSize), dialog); // not yet statusDialog
    }
}

intptr_t StatusDialogProc(WindowHandle dialog, const Message &message)
{
    switch (message.kind) {
    case MessageKind::Init:
        InitStatusDialog(dialog);
        return 0; // the keyboard focus stays where it is
    case MessageKind::ControlColor:
        message.dc->brush = HandleDialogColor(dialog, message, *message.dc);
        return 1;
    case MessageKind::Command:
        if (!shown.session)
            return 0;
        if (message.id == kIdCancelButton) {
            cancelRequested = true;
            // As FuckiT: the series ends with this file, and the engine takes
            // what the server still says as the end of a cancel, not a failure.
            shown.session->stopRequested = 1;
        }
        if (Session &session = *shown.session; message.id == kIdCancelButton &&
                                               session.transfer.direction == TransferDirection::Send &&
                                               session.dataSocket != kNoSocket) {
            // A server busy receiving reads the control connection only when urged to.
            if (SendUrgentAbort(session))
                LogMessage("ABOR");
            ShowHeadline(dialog, true);
            return 1;
        }
        if (message.id == kIdCancelButton || message.id == kIdOkButton) {
            CloseStatusDialog(message.id == kIdCancelButton);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

void SetMainProgressTexts(WindowHandle localText, WindowHandle remoteText)
{
    mainLocalProgress = localText;
    mainRemoteProgress = remoteText;
}

void SetTransferCancelHook(std::function<void()> hook) { cancelHook = std::move(hook); }

// Opening and progress need no answer from the GUI thread; the worker does
// not wait for them (a small file would otherwise spend more time on the
// dialog than on its data). The loops report at most every 20 ms, so the
// queue stays short, and the calls are queued in order, so the dialog sees
// them as they were made.
void OpenTransferStatus(Session &session, TransferDirection direction)
{
    cancelRequested = false;
    CallOnGuiThreadNoWait([&session, direction, status = std::string(CutText(session.transfer.statusText, kStatusTextMax)),
                           name = session.transfer.fileName, offset = session.transfer.offset] {
        // A dialog left open by a transfer that never closed it goes first.
        CloseStatusDialog(false);
        shown = {&session, direction, name, status, offset};
        wholeSize = 0;
        if (!programSettings.showTransferDialog) {
            progressTarget = direction == TransferDirection::Receive ? mainRemoteProgress : mainLocalProgress;
            return;
        }
        const DialogTemplate *tmpl = FindDialogTemplate("DLG_ABORT");
        statusDialog = tmpl ? CreateModelessDialog(*tmpl, mainWindow, StatusDialogProc) : nullptr;
        if (!statusDialog)
            progressTarget = nullptr;
    });
}

void UpdateTransferProgress(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total)
{
    // The dialog's text changes at most twice a second, so most reports end
    // here without a trip to the GUI thread.
    if (bytes != 0 && programSettings.showTransferDialog &&
        static_cast<uint32_t>(nowTick - lastProgressTick.load()) < kProgressPeriodMs)
        return;
    if (bytes == 0) {
        CallOnGuiThreadNoWait([] {
            if (progressTarget)
                SendLabelText(progressTarget, "");
            ShowBar(ProgressPercent(shown.offset, wholeSize));
        });
        return;
    }
    CallOnGuiThreadNoWait([bytes, startTick, nowTick, total] {
        if (!progressTarget)
            return;
        if (!programSettings.showTransferDialog) {
            SendLabelText(progressTarget, std::to_string(shown.offset + bytes)); // a resume counts from its offset
            return;
        }
        if (static_cast<uint32_t>(nowTick - lastProgressTick.load()) < kProgressPeriodMs)
            return;
        lastProgressTick = nowTick;
        // The figures are made here, twice a second at most, never per block.
        ProgressFigures figures;
        figures.done = shown.offset + bytes;
        figures.total = wholeSize > 0 ? wholeSize : total > 0 ? shown.offset + total : 0;
        figures.moved = bytes;
        figures.elapsedMs = nowTick - startTick;
        SendLabelText(progressTarget, FormatProgressText(figures, programSettings.rateInBytes));
        ShowBar(ProgressPercent(figures.done, wholeSize));
    });
}

intptr_t FillProc(WindowHandle label, const LabelMessage &message)
{
    if (wholeSize == 0)
        return CallLabelProc(previousFillProc, label, message);
    switch (message.kind) {
    case LabelEvent::SetText:
        barPercent = static_cast<int>(std::min<intptr_t>(message.extra, 1000000));
        barText = message.text;
        RepaintLabelNow(label);
        return 1;
    case LabelEvent::Paint: {
        const Rect client = GetClientRect(label);
        const int w = BarWidth(client.width);
        const int filled = BarFillWidth(client.width, barPercent);
        if (filled > 0)
            FillWithBrush(*message.painter, {0, 0, filled, client.height}, StockBrush::LightGray);
        if (barPercent < 100 && w > filled)
            FillWithBrush(*message.painter, {filled, 0, w - filled, client.height}, StockBrush::White);
        DrawCentredText(*message.painter, client, barText);
        return 1;
    }
    }
    return 0;
}

void CloseTransferStatus()
{
    // Waits, so that when a transfer has returned nothing of it is still
    // queued for the GUI thread; at the end of a transfer the wait is hidden
    // behind the server's final reply.
    CallOnGuiThread([] { CloseStatusDialog(false); });
}

// Queued without a wait, as the opening is: the close that follows waits,
// and by then the summary is in the log.
void ReportTransferSummary(Session &session, const std::string &verb, int64_t bytes, uint32_t startTick,
                           uint32_t endTick, bool failed)
{
    // Cancel in the dialog, or the window's cancel command (which asks the
    // series to stop): the user's choice, not a fault.
    const TransferOutcome outcome = !failed                                            ? TransferOutcome::Succeeded
                                    : cancelRequested || session.stopRequested ? TransferOutcome::Cancelled
                                                                                      : TransferOutcome::Failed;
    CallOnGuiThreadNoWait([&session, summary = FormatTransferSummary(verb, bytes, startTick, endTick, outcome,
                                                                     programSettings.rateInBytes)] {
        LogMessage(summary);
        session.transfer.expectedSize = 0;
    });
}

void SetTransferLogClockForTesting(std::function<std::tm()> clock) { logClock = std::move(clock); }

namespace {

// A walk through a directory tree moves the current directory, so the log
// never follows it: "logfile" as it stands when absolute, otherwise taken
// from the directory of the settings file. Settings named by a relative path
// give no fixed place; the configuration folder stands in for theirs.
std::string TransferLogPath()
{
    namespace fs = std::filesystem;
    const fs::path configured = ReadConfigString(inikey::LogFile, "TESSIV.LOG", kLogFileNameMax);
    if (configured.is_absolute())
        return configured.string();
    fs::path base = fs::path(programSettings.iniPath).parent_path();
    if (!base.is_absolute()) {
        if (EnsureConfigDirectory())
            base = ConfigDirectory();
        else if (!ProgramDirectory().empty())
            base = ProgramDirectory();
        else
            return configured.string(); // nowhere fixed is known
    }
    return (base / configured).string();
}

} // namespace

namespace {

void AppendLogLine(const Session &session, TransferDirection direction, const std::string &localDir,
                   const std::string &localName, const std::string &host, const std::string &remoteDir,
                   const std::string &remoteName)
{
    if (ReadConfigInt(inikey::DoLog, 1) != 1)
        return;
    const std::string logFile = TransferLogPath();
    std::tm when{};
    if (logClock) {
        when = logClock();
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &when);
    }
    const std::string line = FormatTransferLogLine(when, session.typeSent, localDir, localName,
                                                   direction, host, remoteDir, remoteName);
    // A log that cannot be written never stands in a transfer's way.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(logFile.c_str(), "a"), std::fclose);
    if (file)
        std::fputs(line.c_str(), file.get());
}

} // namespace

void AppendTransferLog(const Session &session, TransferDirection direction, const std::string &localName, const std::string &host,
                       const std::string &remoteDir, const std::string &remoteName)
{
    AppendLogLine(session, direction, CurrentDirectory(), localName, host, remoteDir, remoteName);
}

void AppendTransferLogPaths(const Session &session, TransferDirection direction, const std::string &localPath,
                            const std::string &host, const std::string &remotePath)
{
    const auto [localDir, localName] = SplitPath(localPath);
    const auto [remoteDir, remoteName] = SplitPath(remotePath);
    AppendLogLine(session, direction, localDir, localName, host, remoteDir, remoteName);
}

void LoadSoundSettings()
{
    programSettings.useWave = ReadConfigInt(inikey::UseWave, 1) != 0;
    const std::string dir = DataDirectory();
    if (dir.empty()) {
        programSettings.connectSound = "link-up.wav";
        programSettings.completeSound = "complete.wav";
        programSettings.errorSound = "1stop.wav";
        return;
    }
    programSettings.connectSound = ReadConfigString(inikey::ConnectSound, dir + "/link-up.wav", kSoundPathMax);
    programSettings.completeSound = ReadConfigString(inikey::CompleteSound, dir + "/complete.wav", kSoundPathMax);
    programSettings.errorSound = ReadConfigString(inikey::ErrorSound, dir + "/1stop.wav", kSoundPathMax);
}

void SetEventSoundObserver(std::function<void(EventSound)> observer) { soundObserver = std::move(observer); }
void SetSoundOutputObserverForTesting(std::function<void(EventSound, bool wave)> observer)
{
    soundOutputObserver = std::move(observer);
}

void PlayEventSound(EventSound kind)
{
    const std::string &file = kind == EventSound::Connected  ? programSettings.connectSound
                              : kind == EventSound::Complete ? programSettings.completeSound
                                                             : programSettings.errorSound;
    const bool wave = programSettings.useWave && IsRegularFile(file) && PlayWaveFileAsync(file);
    if (!wave)
        CallOnGuiThread([] { Beep(); });
    if (soundObserver)
        soundObserver(kind);
    if (soundOutputObserver)
        soundOutputObserver(kind, wave);
}

void InstallTransferReport()
{
    SetTransferReport({OpenTransferStatus, UpdateTransferProgress, ReportTransferSummary, CloseTransferStatus,
                       PlayEventSound});
}
