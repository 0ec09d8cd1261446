#include "shell/window_session.h"
#include "shell/startup.h"

#include "dialogs/prompts.h"
#include "dialogs/list_fonts.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/logon.h"
#include "engine/host_types.h"
#include "platform/sockets.h"
#include "platform/system_dirs.h"
#include "platform/text_cut.h"
#include "platform/ui/message_box.h"
#include "dialogs/dialog_helpers.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/program_info.h"
#include "log/message_log.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_series.h"

#include <charconv>
#include <optional>
#include <cstdio>
#include <cstdlib>

using namespace mainlayout;

std::string startDirectory;

namespace {

constexpr const char *kCaption = "Tessivane=>";
constexpr int kMaxCoordinate = 100000; // beyond any desktop
constexpr int kMinWidth = 100;         // smaller cannot be grabbed and resized
constexpr int kMinHeight = 60;
constexpr size_t kStartDirectoryMax = 149;
constexpr int kExitWorkerWaitMs = 5000;

// A decimal number up to its first non-digit, after leading blanks; nothing
// when there is no digit first (a sign, garbage) or the value is absurd.
std::optional<int> ReadNumber(std::string_view field)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    size_t digits = 0;
    while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 6)
        return std::nullopt;
    int value = 0;
    std::from_chars(field.data(), field.data() + digits, value);
    if (value > kMaxCoordinate)
        return std::nullopt;
    return value;
}

} // namespace

WindowPlacement ParseWindowLocation(std::string_view location, const WindowPlacement &defaults)
{
    WindowPlacement p = defaults;
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t i = 0; i <= location.size(); ++i) {
        if (i == location.size() || location[i] == ',') {
            fields.push_back(location.substr(start, i - start));
            start = i + 1;
        }
    }
    const size_t commas = fields.size() - 1;
    auto read = [&](size_t index, int32_t &into, int minimum) {
        if (index >= fields.size())
            return;
        if (auto n = ReadNumber(fields[index]); n && *n >= minimum)
            into = *n;
    };
    if (commas >= 1)
        read(0, p.left, 0);
    if (commas >= 2)
        read(1, p.top, 0);
    if (commas >= 3) {
        read(2, p.width, kMinWidth);
        read(3, p.height, kMinHeight);
    }
    if (commas >= 5) {
        read(4, p.splitX, 0);
        read(5, p.splitY, 0);
    }
    return p;
}

WindowPlacement KeepOnDesktop(const WindowPlacement &placement, const ::Rect &desktop)
{
    WindowPlacement p = placement;
    if (desktop.width <= 0 || desktop.height <= 0)
        return p;
    // The caption must stay reachable: some of the window's top band on the desktop.
    constexpr int kGrip = 40;
    const bool reachable = p.left + kGrip <= desktop.x + desktop.width && p.left + p.width >= desktop.x + kGrip &&
                           p.top >= desktop.y - kGrip / 2 && p.top + kGrip <= desktop.y + desktop.height;
    if (!reachable) {
        const WindowPlacement defaults;
        p.left = desktop.x + defaults.left;
        p.top = desktop.y + defaults.top;
    }
    return p;
}

WindowPlacement StartupPlacement()
{
    const ::Rect screen = GetAvailableScreenRect();
    const ::Point units = DialogBaseUnits();
    const mainlayout::Rect fresh =
        NewWindowRect({screen.x, screen.y, screen.width, screen.height}, MinimumClientSize(units.x, units.y));
    WindowPlacement defaults;
    defaults.left = fresh.x;
    defaults.top = fresh.y;
    defaults.width = fresh.w;
    defaults.height = fresh.h;
    WindowPlacement place =
        ParseWindowLocation(ReadConfigString(inikey::Location, "", kLocationMax), defaults);
    place = KeepOnDesktop(place, GetDesktopRect());
    place.maximized = ReadConfigInt(inikey::Maximize, 0) == 1;
    return place;
}

std::string JoinCommandLine(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &a : arguments) {
        if (!line.empty())
            line += ' ';
        if (a.find_first_of(" \t") != std::string::npos)
            line += '"' + a + '"';
        else
            line += a;
    }
    return std::string(CutText(line, kCommandLineMax));
}

int RegisterWindowClasses() { return WindowLayerReady() ? 0 : -1; }

void UnregisterWindowClasses()
{
    // The popup menus and brushes go with their windows on this platform.
}

void WireEngineToWindow(WindowHandle window)
{
    SetThreadEventPump([] {
        ProcessPendingEvents();
        return false;
    });
    InstallBlockingHook();
    // A worker's replies start and stop the timer too; the window's timer
    // lives on the GUI thread, and the worker must not wait for it.
    SetReplyTimerDriver([window](bool run, unsigned periodMs) {
        CallOnGuiThreadNoWait([window, run, periodMs] {
            if (!mainWindow || mainWindow != window)
                return;
            if (run)
                SetTimer(window, static_cast<int>(kReplyTimerId), static_cast<int>(periodMs));
            else
                KillTimer(window, static_cast<int>(kReplyTimerId));
        });
    });
}

int RunFtpClient(int argc, char **argv)
{
    // Answered before any window or settings file is touched, so that it
    // works on a machine without a display and changes nothing.
    if (const auto answer = ProgramInfoAnswer(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    useWorkerThreads = 1;
    StartWindowLayer(argc, argv);
    InstallSettingsPrompts();
    InstallTransferReport();
    ResetServerFeatures(windowSession);
    if (RegisterWindowClasses() == -1) {
        ShowMessageBox("", "Window creation failed", MessageButtons::Ok, MessageIcon::Warning);
        return -1;
    }

    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The desktop hands a clicked link over as "--open URL": the URL is one
    // argument, and nothing in it is an option or a local name.
    std::optional<std::string> link;
    if (!arguments.empty() && arguments.front() == "--open") {
        link = arguments.size() == 2 ? arguments.back() : std::string();
        arguments.clear();
    }
    const std::string remaining = LoadSettings(JoinCommandLine(arguments));
    const std::string commandLine(CutText(remaining, kCommandLineMax));

    WindowPlacement &place = programSettings.windowPlacement;
    place = StartupPlacement();
    SplitX = place.splitX;
    SplitY = place.splitY;

    InstallMainCommands();
    WindowHandle window = CreateMainWindow({place.left, place.top, place.width, place.height});
    if (!window) {
        ShowMessageBox(kCaption, "Error registering class", MessageButtons::Ok, MessageIcon::Warning);
        return 2;
    }
    WireEngineToWindow(window);

    const bool transferPending = !link && commandLine.size() > 3;
    if (transferPending) {
        ShowWindow(window, ShowMode::Minimized);
        ShowStartupBanner();
    } else {
        ShowStartupBanner();
        if (place.maximized)
            ShowWindowMaximized(window);
        else
            ShowWindow(window, ShowMode::Normal);
    }
    startDirectory = CutText(CurrentDirectory(), kStartDirectoryMax);

    if (link)
        PostCommand(window, kCmdOpenLink, *link);
    else if (transferPending)
        PostCommand(window, kCmdCommandLineTransfer, commandLine);
    else if (programSettings.connectOnStartup)
        PostCommand(window, kCmdConnect);

    // The accelerators came with the main window. The transfer status dialog,
    // when one is open, is a window of its own: its keys reach it first.
    const int exitCode = RunMessageLoop();

    CloseSession(windowSession, SessionClose::Exit);
    if (mainWindowHooks.flushListingCache)
        mainWindowHooks.flushListingCache();
    UnregisterWindowClasses();
    DeleteFonts();
    const int status = exitCode != 0 ? exitCode : commandLineExitStatus;
    // With the sockets closed a worker still running ends at its next wait
    // slice. One that does not must not run on into the destructors of the
    // records it uses: the process then ends here, and says why.
    if (!EndTransferWorkerForExit(windowSession, kExitWorkerWaitMs)) {
        std::fputs("Tessivane: the transfer thread did not end; exiting at once\n", stderr);
        std::fflush(nullptr);
        std::_Exit(status != 0 ? status : 1);
    }
    return status;
}
