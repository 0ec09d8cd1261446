#pragma once
// Private profile files: our stand-in for GetPrivateProfileString,
// GetPrivateProfileInt and WritePrivateProfileString (PLATFORM.md).
//
// The file is lines. "[name]" opens a section (the name runs to the first
// "]" and is trimmed of blanks); "key=value" inside a section is a key (key
// and value trimmed of blanks and tabs). Section and key names are compared
// without regard to ASCII case. Every other line - comments, blank lines,
// lines without "=", a "[" line without "]" - is kept as it is; a "[" line
// without "]" opens a section that no name matches, so the keys after it are
// never taken for another section's. Lines end in LF or CR LF. When a section
// name or a key occurs twice, the first one counts. The names a caller gives
// are trimmed of blanks too.
//
// Reads take the file as it is on disk; a missing or unreadable file reads as
// empty. A write changes only the lines it is about, goes to a temporary file
// beside the old one and is renamed over it, so a crash never leaves half a
// file. A new file is created with mode 0600 (it may hold passwords); an
// existing one keeps its mode. When the file's folder is the configuration
// folder (system_dirs.h) and is missing, the write creates it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The value of key, or defaultValue when the key is absent, cut to
// capacity - 1 bytes as a Win32 buffer of capacity bytes would (capacity 0
// gives ""), never inside a UTF-8 character. A value ends at a NUL byte.
// The size of the result is the Win32 function's count of characters copied.
std::string ReadProfileString(const std::string &path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t capacity);

// defaultValue when the key is absent; otherwise the value's leading decimal
// digits taken modulo 2^32 as a signed 32-bit number; 0 when the value does
// not begin with a digit (an empty value, "-5", "x1").
int32_t ReadProfileInt(const std::string &path, std::string_view section, std::string_view key,
                       int32_t defaultValue);

// Replaces the first occurrence of the key in the section, or adds it after
// the section's last key; a missing section is added at the end of the file,
// a missing file is created. The value ends at its first CR or LF. False when
// the file could not be written, or for a name the file could not hold
// (empty key, a section name with "]", a key with "=" or beginning with "[",
// ";" or "#", CR or LF in a name).
bool WriteProfileString(const std::string &path, std::string_view section, std::string_view key,
                        std::string_view value);

// The text a file at path starts with when WriteProfileString creates it
// (the key it writes then goes in as into any file): the defaults a new file
// is to have, which a file that exists without them does not take. One path
// at a time; an empty path sets none.
void SetNewFileText(const std::string &path, std::string text);

// WriteProfileString of the value written with "%u": -11 is stored as 4294967285.
bool WriteProfileInt(const std::string &path, std::string_view section, std::string_view key, uint32_t value);

// Removes every occurrence of the key from every section of that name.
// Nothing to remove (or no file) is success and leaves the file untouched.
bool DeleteProfileKey(const std::string &path, std::string_view section, std::string_view key);

// Removes every section of that name, header to the next header, with its keys
// and the other lines in it. Nothing to remove is success.
bool DeleteProfileSection(const std::string &path, std::string_view section);

// Names of the sections in file order, each name once (the first spelling).
std::vector<std::string> ListProfileSections(const std::string &path);
// Names of the keys of the first section of that name, in file order, each once.
std::vector<std::string> ListProfileKeys(const std::string &path, std::string_view section);
