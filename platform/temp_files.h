#pragma once
// Temporary files: created empty, private to the user, under a name nobody
// else can have taken.
#include <string>

// The directory temporary files go to: $TMPDIR when it names an absolute
// path, else /tmp.
std::string TemporaryDirectory();

// Creates a new empty file "<prefix>XXXXXX.TMP" (mode 0600) in the temporary
// directory and returns its full path; empty when none could be created.
std::string CreateTemporaryFile(const std::string &prefix);

// Removes a file; false when it was not there or could not be removed.
bool RemoveFile(const std::string &path);
