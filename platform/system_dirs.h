#pragma once
// Where things are on this system: the current directory, the program's own
// directory and the user's configuration folder (which stands in for the
// Windows directory). Tests put their own folders in place of the last two.
#include <string>

// The current directory, or empty when it cannot be had.
std::string CurrentDirectory();

// The directory of /proc/self/exe (no trailing "/"), or empty when unknown.
std::string ProgramDirectory();

// Where the program's own read-only files (help, sounds) are: the program's
// directory when they lie beside it (as in a build folder), else
// ../share/tessivane from it when that exists (an installed program), else
// the program's directory. Empty when the program's directory is unknown.
std::string DataDirectory();

// $XDG_CONFIG_HOME/tessivane when XDG_CONFIG_HOME is an absolute path, else
// ~/.config/tessivane; empty when no home directory can be found. The folder
// itself is not created here (see EnsureConfigDirectory).
std::string ConfigDirectory();

// Creates the configuration folder (and missing parents, mode 0700) when it
// does not exist; false when it cannot be had.
bool EnsureConfigDirectory();

// True when something other than a directory exists at path.
bool FileExists(const std::string &path);

// True when a regular file (or a link to one) exists at path.
bool IsRegularFile(const std::string &path);

// Test seams: a non-empty path replaces the real folder, an empty one restores it.
void SetProgramDirectoryForTest(const std::string &dir);
void SetConfigDirectoryForTest(const std::string &dir);

// Makes dir the current directory; false (and unchanged) when it cannot be entered.
bool ChangeCurrentDirectory(const std::string &dir);
