#pragma once
// The remote half of the main window: the current remote directory, its
// listing fetched into a temporary file (kept in ListingCache), and the rules'
// entries fed into the remote directory and file lists.
#include "engine/remote_commands.h"
#include "engine/session_extensions.h"
#include "listing/list_rows.h"
#include "rules/listing_rules.h"
#include "resources/control_ids.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kRemoteDirMax = 250; // characters of Session::remoteDir
inline constexpr int kNewListingSlot = 99; // PrepareListingFile: not in the cache
inline constexpr size_t kRemoteEntryMax = 199; // characters of a remote file list entry

// The remote mask as last read from its field. The server is asked for the
// whole directory whatever it holds; the remote file list shows only the files
// whose names match it, by the local mask's rules. Empty shows every file;
// directories are never filtered.
extern std::string remoteMask;

// The path a PWD reply line names: the text after its first double quote (or,
// without one, its first single quote) up to the next such quote, at most
// kRemoteDirMax characters; kUndecipherable when the line has no quote.
std::string RemoteDirFromReply(std::string_view replyLine);

// A remote file as a row of the list: the rules' normalised info read into
// its facts, any other info kept as text (list_rows.h).
ListRow RemoteRow(std::string_view name, const std::optional<std::string> &info);
// An entry cut to kRemoteEntryMax characters, never inside a UTF-8 character.
std::string CutRemoteEntry(std::string text);
// A remote file list entry on its own: the name, or with full directory
// information and an info text the name padded to 12 cells, "\t| " and the
// info (date, time, grouped size when the rules gave their normalised form);
// cut to kRemoteEntryMax characters.
std::string RemoteFileEntryText(std::string_view name, const std::optional<std::string> &info, bool fullDirInfo);

// Names session.listingFile for a directory: its cached file and slot (0..18), or a
// new temporary file appended to the cache and kNewListingSlot. The oldest
// entry, and its file, go when the cache is full.
int PrepareListingFile(Session &session, const std::string &remoteDir);
// Deletes every cached listing file, empties the cache and the remote
// directory history's list.
void FlushListingCache(Session &session);

// List the current remote directory: Show takes the cached listing when there
// is one, Refresh always fetches it anew. Both do nothing while a transfer or
// another listing runs.
void ShowRemoteDirectory(Session &session);
void RefreshRemoteDirectory(Session &session);

// The exact size and modify time an MLSD listing of the current remote
// directory gives each of its files, by name: a series of receives takes them
// from there instead of asking SIZE and MDTM file by file. The cached listing
// serves when it was fetched since the series began; an older one is fetched
// anew when fetchIfStale, else nothing is given. Empty when the server offers
// no MLST or the listing fails.
std::map<std::string, RemoteFileFacts> CurrentDirectoryFacts(Session &session, bool fetchIfStale);
// A series begins: what was listed before may have changed since.
void MarkListingsStale(Session &session);

// Clears the remote lists and fills them from a listing file by the rules of
// the current host type, or by the MLSD rule when the server offers MLST (its
// listings are then fetched with MLSD; the raw LIST and NLST commands stay as
// they are).
void ParseRemoteListing(Session &session, const std::string &path);
// The parsing of that listing file without the lists: its entries by the
// session's rules; false when the file could not be read.
bool ReadListingEntries(const Session &session, const std::string &path, std::vector<ListingEntry> &entries);
// Clears the remote lists and fills them with entries (a leading ".." is the
// parent entry), files by the remote mask, as a listing's are shown.
void ShowRemoteEntries(const std::vector<ListingEntry> &entries, HostType hostType);
// Asks where the session is (remoteDir), then fetches that directory's
// listing anew into its cache slot and reads its entries; the window's lists
// are left as they are. The class of the listing's transfer.
ReplyClass FetchDirectoryEntries(Session &session, std::vector<ListingEntry> &entries);
// A directory listed without the rules (as SFTP lists): session.remoteDir
// into the directory history, entries into the lists as ShowRemoteEntries.
void ShowListedDirectory(const Session &session, const std::vector<ListingEntry> &entries);
void AddRemoteDirectory(std::string_view name);
void ClearRemoteDirectoryList();
void ClearRemoteFileList(); // also forgets the widest entry
// The ".." every remote directory list starts with (none for RSX-11M).
void AddParentDirectoryEntry();
void AddRemoteFile(std::string_view name, const std::optional<std::string> &info, uint64_t size);
