#pragma once
// One transfer asked for on the command line, without interaction:
//   host:full_path [local:full_path] [-ascii]
//   local:full_path host:full_path [-ascii]
#include <functional>
#include <string>

// What the transfer needs of the main window; either may be empty.
struct CommandLineWindow {
    // The remote path was a directory: list it, update the buttons and the type buttons.
    std::function<void()> showRemoteDirectory;
    // Show the window normally and bring it to the foreground.
    std::function<void()> bringToFront;
    // Select the remote file list's entry of this name, when it is there.
    std::function<void(const std::string &name)> selectRemote;
};

inline constexpr int kCommandLineFailed = 0;
inline constexpr int kCommandLineTransferred = 1;
inline constexpr int kCommandLineStaysOpen = 2; // a directory is shown; the session stays open

int CommandLineTransfer(std::string commandLine, const CommandLineWindow &window);

// A link handed over by the desktop (--open URL): logs on to the link's host
// and shows the link's folder with its file selected, receiving nothing, so
// that no file is written or replaced without the user's choice. The window
// stays open (kCommandLineStaysOpen) unless the link is no link or there is
// no display (kCommandLineFailed).
int OpenLink(const std::string &url, const CommandLineWindow &window);

// The process exit status for a CommandLineTransfer result that closes the program:
// scripts can tell a transfer that went from one that did not.
int CommandLineExitStatus(int result);
