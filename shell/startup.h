#pragma once
// The program's start and end: settings, the main window at its saved
// place, the message loop, and the release of everything at exit.
#include "config/settings.h"
#include "platform/ui/window.h"

#include <string>
#include <string_view>
#include <vector>

// The current directory when the program started (at most 149 characters):
// what a profile's local directory "origdir" means.
extern std::string startDirectory;

inline constexpr size_t kCommandLineMax = 511;
inline constexpr size_t kLocationMax = 80;

// "LOC": left,top,width,height,splitX,splitY. Numbers count from the commas
// there are (one comma: left; two: top too; three or four: the size too;
// five or more: the splits too). A number that cannot be read (no digits,
// a sign, absurdly large, a size too small to grab) keeps its default.
WindowPlacement ParseWindowLocation(std::string_view location, const WindowPlacement &defaults);
// Moves a window that would lie off the desktop back to the default corner
// of it, so it can always be reached.
WindowPlacement KeepOnDesktop(const WindowPlacement &placement, const ::Rect &desktop);
// Where the main window opens: "LOC" and "MAXIMIZE" of the settings file,
// kept on the desktop; without "LOC", two thirds of the screen, centred.
WindowPlacement StartupPlacement();

// The command line as one text, as LoadSettings reads it: arguments joined
// by blanks, those holding a blank in double quotes; cut to kCommandLineMax.
std::string JoinCommandLine(const std::vector<std::string> &arguments);

// 0, or -1 when the windows cannot be made at all.
int RegisterWindowClasses();
void UnregisterWindowClasses();

// Connects the engine to the GUI thread and the main window: event pump,
// blocking hook, reply timer on the window's timer 20.
void WireEngineToWindow(WindowHandle window);

// The whole program: returns its exit code (-1: no windows, 2: no main window).
int RunFtpClient(int argc, char **argv);
