#pragma once
// What a transfer shows while it runs: the status dialog (or a byte count in
// the main window), the summary line, the transfer log and the event sounds.
// The transfer loops call these on the thread that runs the transfer; the
// dialog itself lives on the GUI thread, which each call reaches through the
// window layer, so a worker thread never touches a widget.
#include "engine/session.h"
#include "engine/transfer_direction.h"
#include "engine/transfer_report.h"
#include "platform/ui/modeless.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>


// The dialog names the session's transfer.fileName, the direction and the profile's host,
// and counts from the session's transfer.offset (a resume's) in a file of the size it learns
// from the engine, the status text or the chosen entry.
void OpenTransferStatus(Session &session, TransferDirection direction);
// All four zero resets the text.
void UpdateTransferProgress(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total);
// A failed transfer the user cancelled is logged as "cancelled", not "failed".
void ReportTransferSummary(Session &session, const std::string &verb, int64_t bytes, uint32_t startTick,
                           uint32_t endTick, bool failed);
void CloseTransferStatus();
// Makes the functions above what the engine's transfer loops report to; done
// once, before the first transfer.
void InstallTransferReport();
void PlayEventSound(EventSound kind);
// Tests hear the sounds here: the observer is told each kind played (empty: none).
void SetEventSoundObserver(std::function<void(EventSound)> observer);

// Control ids of the "Transfer Status" dialog (DLG_ABORT).
inline constexpr int kIdStatusText = 831;   // the headline: "Receiving NAME from HOST"
inline constexpr int kIdProgressBar = 116;  // drawn by FillProc
inline constexpr int kIdProgressText = 104; // three lines: done of total, rate, elapsed and time left

// The open status dialog, or null.
extern WindowHandle statusDialog;
// Where the progress text goes: control 104 of the dialog, or with the dialog
// switched off one of the main window's progress texts; null when none.
extern WindowHandle progressTarget;
// The dialog's screen rectangle when it last closed; all zero until then.
extern Rect savedStatusRect;

// The procedure in front of control 116 while the size is known.
intptr_t FillProc(WindowHandle label, const LabelMessage &message);

// The main window gives its two progress texts (shown while the dialog is
// switched off: the remote one while receiving, the local one while sending).
void SetMainProgressTexts(WindowHandle localText, WindowHandle remoteText);
// How Cancel in the status dialog reaches the main window when no send can be
// aborted: the main window installs a hook that sends itself command 9033.
void SetTransferCancelHook(std::function<void()> hook);

// One line for a transfer that went through, appended to the transfer log
// unless "dolog" is off. A log that cannot be
// written loses the line silently. The log is "logfile" (default
// "TESSIV.LOG") when that is an absolute path, else that name taken from the
// directory of the settings file, whatever the current directory.
void AppendTransferLog(const Session &session, TransferDirection direction, const std::string &localName, const std::string &host,
                       const std::string &remoteDir, const std::string &remoteName);
// The same for a file by its full paths on both sides, wherever the current
// directories are (a queue's files).
void AppendTransferLogPaths(const Session &session, TransferDirection direction, const std::string &localPath,
                            const std::string &host, const std::string &remotePath);
// Tests fix the log line's clock here; empty restores the local time.
void SetTransferLogClockForTesting(std::function<std::tm()> clock);

// "usewave" and the three wave files, beside the program unless configured.
void LoadSoundSettings();
// Tests hear how a sound went out: a wave file started, or a beep.
void SetSoundOutputObserverForTesting(std::function<void(EventSound, bool wave)> observer);
