// libFuzzer target for the INI layer: any bytes as the file; reads must not
// crash, and a write must keep every byte of the file before the new lines.
// Seeds: fuzz/corpus/profile_file/.
#include "platform/profile_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        std::string p = "/tmp/tessiv-fuzz-ini-XXXXXX";
        const int fd = mkstemp(p.data());
        if (fd >= 0)
            close(fd);
        static std::string forExit = p;
        std::atexit([] { unlink(forExit.c_str()); });
        return p;
    }();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ReadProfileString(path, "S", "k", "d", 80);
    ReadProfileInt(path, "_config_", "RBP", 4096);
    bool present = false; // the write then changes lines inside the file
    for (const std::string &name : ListProfileSections(path))
        present = present || strcasecmp(name.c_str(), "Zz_fuzz") == 0;
    if (!WriteProfileString(path, "Zz_fuzz", "key", "value"))
        std::abort();
    std::string after;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            after.append(buf, n);
        std::fclose(f);
    }
    if (!present && after.compare(0, bytes.size(), bytes) != 0)
        std::abort();
    return 0;
}
