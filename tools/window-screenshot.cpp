// window-screenshot: a picture of the main window for the desktop's software
// catalogue, taken the way the program starts, without a display.
//
//   window-screenshot OUT.png [PROFILE:/DIR]
//
// Run in a folder holding a TESSIV.INI (scripts/screenshot.sh prepares one
// with a demo server); with PROFILE:/DIR the window logs on and shows that
// remote directory, as "ftpclient PROFILE:/DIR" does on a desktop.
#include "shell/window_session.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/host_types.h"
#include "engine/logon.h"
#include "dialogs/list_fonts.h"
#include "dialogs/prompts.h"
#include "platform/ui/test_seams.h"
#include "platform/ui/window.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_series.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: window-screenshot OUT.png [PROFILE:/DIR]\n", stderr);
        return 2;
    }
    const std::string out = argv[1];
    const std::string open = argc == 3 ? argv[2] : "";
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    useWorkerThreads = 1;
    StartWindowLayer(argc, argv);
    // As on a desktop: a remote directory on the command line opens the window on it.
    PretendAttendedForTesting(true);
    InstallSettingsPrompts();
    InstallTransferReport();
    ResetServerFeatures(windowSession);
    LoadSettings("");
    InstallMainCommands();
    WindowHandle window = CreateMainWindow({0, 0, 760, 520});
    if (!window) {
        std::fputs("window-screenshot: no main window\n", stderr);
        return 1;
    }
    WireEngineToWindow(window);
    ShowWindow(window, ShowMode::Normal);
    if (!open.empty())
        PostCommand(window, kCmdCommandLineTransfer, open);
    // Long enough to log on to a server on this machine and list a directory.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until)
        ProcessPendingEvents();
    const bool saved = SaveScreenshot(window, out);
    CloseSession(windowSession, SessionClose::Exit);
    std::fflush(nullptr);
    // The worker and the window layer go with the process.
    std::_Exit(saved ? 0 : 1);
}
