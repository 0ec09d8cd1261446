#pragma once
// Whole directory trees copied between the sides, depth first: both current
// directories move in step, each directory is made on the receiving side, its
// files go as one series, then each subdirectory follows, and both sides come
// back to where they started. Runs on the GUI thread. For a file that is
// there already the whole tree is one series: an answer given for the rest
// of it holds in every directory, and Cancel ends the walk (both sides still
// go back to where they started).
//
// The walk is driven by the lists of the main window: with directories
// selected in the source directory list each of them is copied (selection
// mode); with none selected the whole current directory is (whole-directory
// mode), which is how the walk goes on after the lists were refilled.
//
// A directory that turns out to be one the walk is already inside (the
// server's PWD names the directory itself or one above it when receiving;
// its real local path does when sending, as through a link back up) is left
// again at once, said so, and the walk goes on with its siblings.
#include "remote/remote_session.h"
#include <string>

// Step mask of one directory handled in selection mode.
inline constexpr int kTreeLocalEntered = 1;
inline constexpr int kTreeRemoteEntered = 2;
inline constexpr int kTreeLocalBack = 4;
inline constexpr int kTreeRemoteBack = 8;
inline constexpr int kTreeAllSteps = 15;

// At most this many selected directories are handled by one call.
inline constexpr int kTreeSelectionMax = 250;

// Levels below the starting directory the walk goes down to; a directory
// deeper than that is skipped (and said so) and its siblings still go. A
// server may show a tree without end, and each level costs stack.
inline constexpr int kMaxTreeDepth = 64;

// Local to remote, and remote to local. The step mask of the last directory
// handled in selection mode; 0 in whole-directory mode.
int SendDirectoryTree(RemoteSession &remote);
int ReceiveDirectoryTree(RemoteSession &remote);

// Whether a directory name from the server may be made and entered here: not
// empty, no "/" or "\", not "." or "..".
bool IsPlainDirectoryName(const std::string &name);
