/*
 * Reads and edits INI-style settings files while keeping comments, blank lines and order. Document
 * splits a file into lines, ScanAll labels each line by its index, and the lookups work on those
 * labels; an edit changes the line list, and Save writes it all to a temporary file that replaces
 * the old one. No document is kept between calls, so a change made on disk is seen by the next
 * call. The only state that lasts is the starting text for a new file, set by SetNewFileText and
 * used by WriteProfileString.
 */
#include "platform/profile_file.h"

#include "platform/system_dirs.h"
#include "platform/text_cut.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBlanks = " \t";

// Remembered for each line, so a file with mixed line ends is written back with the same mix.
enum class End { None, Lf, CrLf }; // None: a last line without a line end

struct Line {
    std::string text; // the line without its end
    End end = End::None;
};

// A BrokenHeader, a "[" without its "]", still ends the section above it but matches no name, so
// the keys below it belong to no section that can be found. Other covers blanks, comments and
// lines that are not understood; they are kept but never matched.
enum class Kind { Other, Header, BrokenHeader, Key };

// What one line is, and which header line (if any) it stands under.
struct Scan {
    Kind kind = Kind::Other;
    // Name and value are views into the text of the scanned line. They must not be used once that
    // line is changed or moved, so edits take what they need from the scan first.
    std::string_view name; // section name of a header, key of a key line
    std::string_view value;
    std::optional<size_t> header; // the header (or broken header) line above; a header is its own
};

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Only the ASCII letters are folded; other bytes, such as those of UTF-8 characters, must be
// identical.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Labels one line, given the header it stands under. "  Size = 10 ; big" under a header becomes
// the key "Size" with the value "10 ; big": a comment is recognized only at the start of a line.
Scan Classify(std::string_view text, std::optional<size_t> header)
{
    Scan s;
    s.header = header;
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        // Whatever follows the first "]" is ignored, so "[Main] x" opens the section "Main".
        const size_t close = t.find(']');
        s.kind = close == std::string_view::npos ? Kind::BrokenHeader : Kind::Header;
        if (close != std::string_view::npos)
            s.name = Trim(t.substr(1, close - 1));
        return s;
    }
    // A line above the first header is never a key, even when it has an equals sign.
    if (!header || t.empty() || t.front() == ';' || t.front() == '#')
        return s;
    // The first equals sign divides the line, so "a=b=c" is the key "a" with the value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return s;
    s.name = Trim(t.substr(0, eq));
    if (s.name.empty())
        return s;
    s.kind = Kind::Key;
    s.value = Trim(t.substr(eq + 1));
    s.value = s.value.substr(0, s.value.find('\0')); // a value is a C string
    return s;
}

class Document {
public:
    // Reads the file. False only when something exists at path that cannot be
    // read as a file; a missing file is an empty document.
    bool Load(const std::string &path);
    // The document the bytes make, as Load makes it from a file's.
    void Parse(const std::string &bytes);
    // Whether the last Load found no file at all.
    bool Missing() const { return missing_; }
    bool Save(const std::string &path) const;

    const std::vector<Line> &lines() const { return lines_; }
    std::vector<Line> &lines() { return lines_; }
    std::vector<Scan> ScanAll() const;
    // The first header line of the section, if any.
    std::optional<size_t> FindSection(const std::vector<Scan> &scan, std::string_view section) const;
    End LineEnd() const;

private:
    std::vector<Line> lines_;
    bool missing_ = false;
};

// The text a new file at that path starts with (SetNewFileText).
std::string newFilePath;
std::string newFileText;

bool Document::Load(const std::string &path)
{
    lines_.clear();
    missing_ = false;
    // Non-blocking, so a FIFO in the file's place cannot hang the program;
    // anything but a regular file (a folder, a FIFO, /dev/zero) is unreadable.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Having no file, or no directory to hold it, counts as an empty document and a success.
        // Other errors, such as a denied permission, must fail, or a writer would take the file
        // for empty and replace its content.
        missing_ = errno == ENOENT || errno == ENOTDIR;
        return missing_;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // A half-read file is given up entirely; saving it later would lose the part that was not
        // read.
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    Parse(bytes);
    return true;
}

void Document::Parse(const std::string &bytes)
{
    lines_.clear();
    size_t start = 0;
    // "a\r\nb" gives "a" with CrLf and "b" with None. A line feed at the very end adds no empty
    // line after it, so Save can rebuild the same bytes.
    while (start < bytes.size()) {
        const size_t nl = bytes.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = bytes.substr(start);
            start = bytes.size();
        } else {
            line.text = bytes.substr(start, nl - start);
            line.end = End::Lf;
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = End::CrLf;
            }
            start = nl + 1;
        }
        lines_.push_back(std::move(line));
    }
}

// The result runs parallel to the lines: entry i describes line i. Inserting or removing a line
// makes it stale.
std::vector<Scan> Document::ScanAll() const
{
    std::vector<Scan> scan;
    scan.reserve(lines_.size());
    std::optional<size_t> header;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Scan s = Classify(lines_[i].text, header);
        // A header points to itself, which lets the section deletion catch the header line along
        // with its content.
        if (s.kind == Kind::Header || s.kind == Kind::BrokenHeader)
            s.header = header = i;
        scan.push_back(s);
    }
    return scan;
}

// Where a section name occurs twice, the first one wins. The name must come trimmed, as the
// scanned names are.
std::optional<size_t> Document::FindSection(const std::vector<Scan> &scan, std::string_view section) const
{
    for (size_t i = 0; i < scan.size(); ++i)
        if (scan[i].kind == Kind::Header && EqualNoCase(scan[i].name, section))
            return i;
    return std::nullopt;
}

// New lines follow the file's own line ends.
End Document::LineEnd() const
{
    // The first line speaks for the file; an empty document gets plain line feeds.
    return !lines_.empty() && lines_.front().end == End::CrLf ? End::CrLf : End::Lf;
}

// Where the file is really written: through a symbolic link to its target.
std::string WritePathFor(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Save ends in a rename, which would replace the link itself by a regular file and leave
        // its target unchanged.
        if (char *real = realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

bool WriteAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the bytes, so the next round goes on from where it
        // stopped.
        done += static_cast<size_t>(n);
    }
    return true;
}

// Builds the new content beside the old file and renames it into place, so a reader finds either
// the old file or the whole new one. On failure the old file stays as it was.
bool Document::Save(const std::string &path) const
{
    const std::string target = WritePathFor(path);
    const size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string dir = target.substr(0, slash);
        // Only the program's own configuration directory is seen to here; any other directory must
        // exist already, or creating the temporary file fails.
        if (dir == ConfigDirectory())
            EnsureConfigDirectory();
    }
    std::string bytes;
    for (const Line &line : lines_) {
        bytes += line.text;
        if (line.end == End::CrLf)
            bytes += '\r';
        if (line.end != End::None)
            bytes += '\n';
    }
    // The rename below would replace a file the user made read-only; such a
    // file refuses writes, as it would anywhere else.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)
        return false;
    // In the target's own directory, because a rename cannot cross file systems. mkstemp writes
    // the unique name into this string, and the later steps use it.
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    struct stat old {};
    bool ok = true;
    // An existing file passes on its permission bits; a new one keeps the 0600 it was created
    // with.
    if (stat(target.c_str(), &old) == 0)
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    // The data is flushed before the rename, so that a crash does not leave the name on a file
    // whose content never reached the disk.
    ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
    // The close stands first so that it runs even after a failure, and its own error counts as
    // well.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

std::string KeyLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(1, '=').append(value);
    return line;
}

// A "]" would end the name early and a line break would split the header in two. An empty name
// passes: "[]" is a header that can be found again.
bool ValidSection(std::string_view section)
{
    return section.find_first_of("]\r\n") == std::string_view::npos;
}

// Refuses keys that Classify would not read back: an equals sign would cut the name short, and a
// leading bracket, semicolon or hash would turn the line into a header or a comment.
bool ValidKey(std::string_view key)
{
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos && key.front() != '[' &&
           key.front() != ';' && key.front() != '#';
}

// The first key line of the section whose header is at index header.
std::optional<size_t> FindKey(const std::vector<Scan> &scan, size_t header, std::string_view key)
{
    // The next header, broken or not, carries its own index, which ends the loop.
    for (size_t i = header + 1; i < scan.size() && scan[i].header == header; ++i)
        if (scan[i].kind == Kind::Key && EqualNoCase(scan[i].name, key))
            return i;
    return std::nullopt;
}

// An unreadable file, a missing section and a missing key all give nothing, so the readers answer
// each of them with the default.
std::optional<std::string> FindValue(const std::string &path, std::string_view section, std::string_view key)
{
    section = Trim(section); // names are compared as the file holds them: trimmed
    key = Trim(key);
    Document doc;
    if (!doc.Load(path))
        return std::nullopt;
    const std::vector<Scan> scan = doc.ScanAll();
    const auto header = doc.FindSection(scan, section);
    if (!header)
        return std::nullopt;
    const auto line = FindKey(scan, *header, key);
    if (!line)
        return std::nullopt;
    // Copied, because the scan's views point into the document, which is gone after the return.
    return std::string(scan[*line].value);
}

// Accepts any section of that name, where FindSection stops at the first; the deletions use it to
// reach repeated sections too.
bool MatchesSection(const std::vector<Scan> &scan, size_t i, std::string_view section)
{
    if (!scan[i].header)
        return false;
    const Scan &h = scan[*scan[i].header];
    return h.kind == Kind::Header && EqualNoCase(h.name, section);
}

// Drops the marked lines and saves; with nothing marked the file is left alone.
bool RemoveLines(Document &doc, const std::vector<bool> &drop, const std::string &path)
{
    std::vector<Line> kept;
    for (size_t i = 0; i < drop.size(); ++i)
        if (!drop[i])
            kept.push_back(std::move(doc.lines()[i]));
    // The kept texts have been moved out of the document by now, so after this return it holds
    // nothing the caller could use.
    if (kept.size() == drop.size())
        return true;
    doc.lines() = std::move(kept);
    return doc.Save(path);
}

} // namespace

std::string ReadProfileString(const std::string &path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t capacity)
{
    // Without this, capacity - 1 would wrap round to the largest size. The capacity counts a
    // terminating null as a C buffer would, so 5 leaves room for 4 characters.
    if (capacity == 0)
        return {};
    const std::optional<std::string> value = FindValue(path, section, key);
    // A key that is present with an empty value gives the empty text, not the default.
    const std::string_view text = value ? std::string_view(*value) : defaultValue.substr(0, defaultValue.find('\0'));
    return std::string(CutText(text, capacity - 1));
}

int32_t ReadProfileInt(const std::string &path, std::string_view section, std::string_view key,
                       int32_t defaultValue)
{
    const std::optional<std::string> value = FindValue(path, section, key);
    if (!value)
        return defaultValue;
    // Reading stops at the first character that is no digit: "12abc" gives 12, while "abc" and
    // "-5" give 0 and not the default. "4294967295" comes back as -1.
    uint32_t n = 0; // unsigned, so the digits wrap modulo 2^32
    for (const char c : *value) {
        if (c < '0' || c > '9')
            break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    return static_cast<int32_t>(n);
}

// Replaces the key's line where it exists, else adds one to the section, else adds the section at
// the end of the file. False means that a name was not acceptable or the file could not be read or
// written.
bool WriteProfileString(const std::string &path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    section = Trim(section); // names are compared as the file holds them: trimmed
    key = Trim(key);
    if (!ValidSection(section) || !ValidKey(key))
        return false;
    // Anything after a line break would become lines of its own, so the value ends there.
    value = value.substr(0, value.find_first_of("\r\n"));
    Document doc;
    if (!doc.Load(path))
        return false;
    // The starting text becomes part of the document before the scan, so the new value can replace
    // a key it already holds. The paths are compared as text.
    if (doc.Missing() && !newFilePath.empty() && path == newFilePath)
        doc.Parse(newFileText);
    const std::vector<Scan> scan = doc.ScanAll();
    std::vector<Line> &lines = doc.lines();
    const End end = doc.LineEnd();
    const auto header = doc.FindSection(scan, section);
    if (header) {
        if (const auto at = FindKey(scan, *header, key)) {
            // The key keeps the spelling of the file, but blanks around the equals sign go: "Size
            // = 10" set to 10 becomes "Size=10" and is saved.
            const std::string text = KeyLine(scan[*at].name, value);
            if (text == lines[*at].text)
                return true; // nothing changes: leave the file alone
            lines[*at].text = text;
            return doc.Save(path);
        }
        size_t after = *header; // after the section's last key, else after its header
        for (size_t i = *header + 1; i < scan.size() && scan[i].header == *header; ++i)
            if (scan[i].kind == Kind::Key)
                after = i;
        // A last line without an end would otherwise run together with the line put after it.
        if (lines[after].end == End::None)
            lines[after].end = end;
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(after) + 1,
                     Line{KeyLine(key, value), end});
        return doc.Save(path);
    }
    if (!lines.empty() && lines.back().end == End::None)
        lines.back().end = end;
    std::string headerLine;
    headerLine.append(1, '[').append(section).append(1, ']');
    lines.push_back(Line{headerLine, end});
    lines.push_back(Line{KeyLine(key, value), end});
    return doc.Save(path);
}

// Holds one path and text for the whole program; a later call replaces both, and an empty path
// switches the text off. Nothing is written until WriteProfileString meets the missing file.
void SetNewFileText(const std::string &path, std::string text)
{
    newFilePath = path;
    newFileText = std::move(text);
}

// The value is written unsigned, and ReadProfileInt wraps it back to the same 32 bits: -1 passed
// in is stored as 4294967295 and read as -1.
bool WriteProfileInt(const std::string &path, std::string_view section, std::string_view key, uint32_t value)
{
    return WriteProfileString(path, section, key, std::to_string(value));
}

bool DeleteProfileKey(const std::string &path, std::string_view section, std::string_view key)
{
    section = Trim(section); // names are compared as the file holds them: trimmed
    key = Trim(key);
    Document doc;
    if (!doc.Load(path))
        return false;
    const std::vector<Scan> scan = doc.ScanAll();
    std::vector<bool> drop(scan.size());
    // Every matching line goes, in repeated sections as well; if only the first went, a hidden
    // duplicate would become the value that is read next.
    for (size_t i = 0; i < scan.size(); ++i)
        drop[i] = scan[i].kind == Kind::Key && EqualNoCase(scan[i].name, key) && MatchesSection(scan, i, section);
    return RemoveLines(doc, drop, path);
}

// Takes the header and all that follows up to the next header, comments and blank lines included.
// A missing file or section is a success and writes nothing.
bool DeleteProfileSection(const std::string &path, std::string_view section)
{
    section = Trim(section);
    Document doc;
    if (!doc.Load(path))
        return false;
    const std::vector<Scan> scan = doc.ScanAll();
    std::vector<bool> drop(scan.size());
    for (size_t i = 0; i < scan.size(); ++i)
        drop[i] = MatchesSection(scan, i, section);
    return RemoveLines(doc, drop, path);
}

std::vector<std::string> ListProfileSections(const std::string &path)
{
    Document doc;
    std::vector<std::string> names;
    if (!doc.Load(path))
        return names;
    for (const Scan &s : doc.ScanAll()) {
        if (s.kind != Kind::Header)
            continue;
        // Names differing only in case are one section to the lookups, so the list gives just the
        // first spelling, in file order.
        bool seen = false;
        for (const std::string &n : names)
            seen = seen || EqualNoCase(n, s.name);
        if (!seen)
            names.emplace_back(s.name);
    }
    return names;
}

std::vector<std::string> ListProfileKeys(const std::string &path, std::string_view section)
{
    Document doc;
    std::vector<std::string> keys;
    if (!doc.Load(path))
        return keys;
    const std::vector<Scan> scan = doc.ScanAll();
    const std::optional<size_t> header = doc.FindSection(scan, section);
    if (!header)
        return keys;
    for (const Scan &s : scan) {
        // Keys of a later section with the same name are left out, as FindValue would not find
        // them either.
        if (s.kind != Kind::Key || s.header != header)
            continue;
        bool seen = false;
        for (const std::string &k : keys)
            seen = seen || EqualNoCase(k, s.name);
        if (!seen)
            keys.emplace_back(s.name);
    }
    return keys;
}
