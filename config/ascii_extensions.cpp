// The ASCII extension list (TESSIV.EXT) and the test the automatic transfer
// type makes with it. Called from transfer threads: it reads the file only.
#include "config/settings_store.h"

#include "platform/system_dirs.h"

#include <cstdio>

namespace {

constexpr size_t kEntryChunk = 9; // the list was read with fgets into 10 bytes

bool TailEqualsNoCase(std::string_view name, std::string_view entry)
{
    if (entry.size() > name.size())
        return false;
    const std::string_view tail = name.substr(name.size() - entry.size());
    for (size_t i = 0; i < entry.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(entry[i]))
            return false;
    }
    return true;
}

// The next chunk of the file as fgets with a 10-byte buffer gives it, the
// newline dropped; a CR before the newline goes too, as in a text-mode read
// on Windows. False at the end of the file.
bool NextChunk(std::FILE *f, std::string &chunk)
{
    chunk.clear();
    int c = 0;
    while (chunk.size() < kEntryChunk && (c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        if (c == '\r') {
            const int next = std::fgetc(f);
            if (next == '\n')
                return true;
            if (next != EOF)
                std::ungetc(next, f);
        }
        chunk += static_cast<char>(c);
    }
    return !chunk.empty() || c != EOF;
}

} // namespace

bool IsAsciiExtension(std::string_view name)
{
    const std::string_view examined = name.substr(0, name.find(';'));
    const std::string &path = programSettings.extensionListPath;
    // Only a regular file: opening a FIFO would hang the transfer.
    std::FILE *f = IsRegularFile(path) ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f)
        return examined.size() > 4 && TailEqualsNoCase(examined, ".TXT");
    bool found = false;
    std::string entry;
    while (!found && NextChunk(f, entry))
        found = entry.size() >= 2 && TailEqualsNoCase(examined, entry);
    std::fclose(f);
    return found;
}
