#include "listing/local_listing.h"

#include "listing/list_rows.h"

#include "config/settings.h"
#include "rules/listing_rules.h"
#include "platform/dir_watch.h"
#include "platform/local_dir.h"
#include "platform/system_dirs.h"
#include "platform/temp_files.h"
#include "platform/text_cut.h"
#include "platform/ui/window.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

int64_t lastEntrySize = 0;

namespace {

constexpr size_t kReportHeadingMax = 179; // the directory in the report's heading
constexpr size_t kReportNameColumn = 30;
constexpr int kExtentMarginUnits = 12;     // horizontal dialog base units after the widest entry

// Longest entry of the local file list since it was last cleared.
size_t localWidestEntry = 0;

// The directory the local lists show, watched from the moment it was read.
std::string watchedPath;
DirWatch localWatch;

// Watches the directory about to be read, so that nothing done to it after
// the reading goes unnoticed; changes before it are in what is read.
void WatchShownDirectory(const std::string &path)
{
    if (path != watchedPath || !localWatch.Watching()) {
        localWatch = DirWatch(path.empty() ? "." : path);
        watchedPath = path;
    }
    localWatch.Changed();
}

std::vector<std::string> EntryNames(WindowHandle list, const std::vector<int> &indices)
{
    std::vector<std::string> names;
    for (int index : indices) {
        std::string name;
        if (GetEntryName(list, index, name) > 0)
            names.push_back(std::move(name));
    }
    return names;
}

int IndexOfName(WindowHandle list, const std::string &name)
{
    std::string entry;
    for (int i = 0; i < GetItemCount(list); ++i)
        if (GetEntryName(list, i, entry) > 0 && entry == name)
            return i;
    return -1;
}

unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the character starting at i: a UTF-8 lead byte with what follows it.
size_t CharacterLength(std::string_view text, size_t i)
{
    size_t n = 1;
    while (i + n < text.size() && IsContinuation(static_cast<unsigned char>(text[i + n])))
        ++n;
    return n;
}

std::string_view TrimEntryEnd(std::string_view text)
{
    size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The name GetEntryName reads back from an entry made of `name`.
std::string_view ReadBackName(std::string_view name) { return TrimEntryEnd(name.substr(0, name.find(kEntrySeparator))); }

std::string ReportColumn(std::string_view name)
{
    std::string column(CutText(name, kReportNameColumn));
    column.resize(kReportNameColumn, ' ');
    return column;
}

void FillDirectoryList(WindowHandle list, const std::vector<LocalDirEntry> &entries, bool atRoot)
{
    ClearItems(list);
    for (const LocalDirEntry &entry : entries) {
        // The root's ".." leads back to the root itself: it has no parent to show.
        if (!entry.isDirectory || entry.name == "." || (atRoot && entry.name == ".."))
            continue;
        AddItem(list, entry.name);
    }
    AddItem(list, kRootDriveEntry);
    AddItem(list, kHomeDriveEntry);
}

// FileInfo of a local file: its last write time in local time, and its size.
FileInfo LocalFileInfo(int64_t modified, uint64_t size)
{
    const LocalTime t = ToLocalTime(modified);
    return {1900 + t.yearsSince1900, t.month, t.day, t.hour, t.minute, size};
}

void FillFileList(WindowHandle list, const std::vector<LocalDirEntry> &entries, std::string_view mask)
{
    ClearItems(list);
    localWidestEntry = 0;
    SetHorizontalExtent(list, 0);
    std::vector<ListRow> rows;
    for (const LocalDirEntry &entry : entries) {
        // A receive's own partial files come and go with it; the user acts on
        // the files they become.
        if (entry.isDirectory || IsPartialFileName(entry.name) || !MatchesFileMask(entry.name, mask))
            continue;
        // Shown as on disk: names here differ by case, and the shown name is
        // the one every command acts on. A name that does not come back whole
        // out of its entry (one ending in a blank, or holding the separator)
        // could be acted on only under another name: it is left out rather
        // than mistaken.
        if (entry.name.empty() || ReadBackName(entry.name) != entry.name) {
            LogFormatted("[local] not listed: %s", entry.name.c_str());
            continue;
        }
        rows.push_back({entry.name, LocalFileInfo(entry.modified, entry.size), std::nullopt});
    }
    for (const std::string &text : LayOutRows(rows, programSettings.fullDirInfo)) {
        AddItem(list, text);
        NoteWidestEntry(list, text, localWidestEntry);
    }
}

} // namespace

std::string ListEntry(std::string_view name, std::optional<std::string_view> info)
{
    std::optional<std::string> text;
    if (info)
        text = std::string(*info);
    return LayOutRows({ListRow{std::string(name), std::nullopt, std::move(text)}}, true).front();
}

bool MatchesFileMask(std::string_view name, std::string_view mask)
{
    if (mask == "*.*")
        return true;
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += CharacterLength(name, n);
            ++m;
        } else if (m < mask.size() &&
                   AsciiLower(static_cast<unsigned char>(mask[m])) == AsciiLower(static_cast<unsigned char>(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            // Let the last "*" take one more character and try again from there.
            m = starMask + 1;
            starName += CharacterLength(name, starName);
            n = starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

namespace {

// The mask the local file list was last filled by: following the disk keeps
// it, whatever is being typed into the field meanwhile.
std::string shownMask = "*.*";

// Both local lists from the current directory, the file list by mask.
void FillLocalLists(WindowHandle window, const std::string &current, const std::string &mask)
{
    WatchShownDirectory(current);
    std::vector<LocalDirEntry> entries;
    if (!ReadLocalDirectory(".", entries))
        entries.clear();

    if (WindowHandle dirList = GetControl(window, kIdLocalDirList))
        FillDirectoryList(dirList, entries, current == "/");
    if (WindowHandle fileList = GetControl(window, kIdLocalFileList))
        FillFileList(fileList, entries, mask);
    shownMask = mask;
}

} // namespace

void ShowLocalDirectory(WindowHandle window)
{
    // The whole path goes into the history: a path cut short names another directory.
    std::string current = CurrentDirectory();
    if (WindowHandle history = GetControl(window, kIdLocalDirHistory); history && !current.empty())
        RememberInCombo(history, current);
    WindowHandle maskField = GetControl(window, kIdLocalMask);
    FillLocalLists(window, current, maskField ? GetControlText(maskField) : std::string("*.*"));
}

bool LocalDirectoryChanged() { return localWatch.Changed(); }

void FollowLocalDirectory(WindowHandle window)
{
    WindowHandle files = GetControl(window, kIdLocalFileList);
    WindowHandle dirs = GetControl(window, kIdLocalDirList);
    std::vector<std::string> selected, caret, top;
    std::string dirCaret, dirTop;
    if (files) {
        selected = EntryNames(files, GetSelectedItems(files, static_cast<size_t>(GetItemCount(files))));
        caret = EntryNames(files, {GetCaretItem(files)});
        top = EntryNames(files, {GetTopItem(files)});
    }
    if (dirs) {
        dirCaret = GetItemText(dirs, GetSelectedItem(dirs));
        dirTop = GetItemText(dirs, GetTopItem(dirs));
    }
    // The history and the mask field are the user's to edit meanwhile: only
    // the lists are filled anew.
    FillLocalLists(window, CurrentDirectory(), shownMask);
    if (files) {
        // The caret first: in a list of several selections, moving it selects.
        if (!caret.empty()) {
            const int at = IndexOfName(files, caret.front());
            SelectItem(files, at);
            if (at >= 0)
                SetItemSelected(files, at, false);
        }
        for (const std::string &name : selected)
            SetItemSelected(files, IndexOfName(files, name), true);
        if (!top.empty())
            SetTopItem(files, IndexOfName(files, top.front()));
    }
    if (dirs) {
        if (!dirCaret.empty())
            SelectItem(dirs, FindItemExact(dirs, dirCaret));
        if (!dirTop.empty())
            SetTopItem(dirs, FindItemExact(dirs, dirTop));
    }
}

void NoteWidestEntry(WindowHandle list, std::string_view entry, size_t &widest)
{
    if (entry.size() <= widest)
        return;
    widest = entry.size();
    SetHorizontalExtent(list, TextWidth(list, entry) + kExtentMarginUnits * DialogBaseUnits().x);
}

size_t GetEntryName(WindowHandle list, int index, std::string &name)
{
    lastEntrySize = 0;
    name.clear();
    if (!list || index < 0 || index >= GetItemCount(list))
        return 0;
    std::string text = GetItemText(list, index);
    if (!text.empty()) {
        lastEntrySize = GetItemData(list, index);
        name = ReadBackName(text);
    }
    return name.size();
}

size_t GetLocalEntryName(WindowHandle list, int index, std::string &name) { return GetEntryName(list, index, name); }

bool WriteLocalDirectoryText(const std::string &path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file)
        return false;
    std::string current = CurrentDirectory();
    std::string_view heading = CutText(current, kReportHeadingMax);
    std::fprintf(file.get(), " Directory of %.*s\n\n", static_cast<int>(heading.size()), heading.data());

    std::vector<LocalDirEntry> entries;
    ReadLocalDirectory(".", entries);
    for (const LocalDirEntry &entry : entries) {
        LocalTime t = ToLocalTime(entry.modified);
        std::string column = ReportColumn(entry.name);
        if (entry.isDirectory)
            std::fprintf(file.get(), "%s <DIR>      %02u-%02u-%02u  %2u:%02u\n", column.c_str(), t.yearsSince1900,
                         t.month, t.day, t.hour, t.minute);
        else
            std::fprintf(file.get(), "%s %10" PRIu64 " %02u-%02u-%02u  %2u:%02u\n", column.c_str(), entry.size,
                         t.yearsSince1900, t.month, t.day, t.hour, t.minute);
    }
    // A report cut short by a full disk is a failure, not a report.
    bool written = std::ferror(file.get()) == 0;
    return std::fclose(file.release()) == 0 && written;
}
