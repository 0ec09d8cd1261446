/*
 * Each function makes a fresh system query; a failed one gives an empty optional or leaves the
 * defaults in place.
 */
#include "platform/system_info.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

SystemDescription DescribeSystem()
{
    SystemDescription system;
    struct utsname names {};
    if (uname(&names) == 0) {
        system.systemName = names.sysname;
        system.release = names.release;
        system.machine = names.machine;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    system.processors = online > 0 ? static_cast<unsigned>(online) : 1;
    return system;
}

std::optional<MemoryStatus> QueryMemoryStatus()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return std::nullopt;
    // The kernel counts memory in units of mem_unit bytes; a zero unit is taken as 1, so the
    // totals don't vanish.
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    return MemoryStatus{static_cast<uint64_t>(info.totalram) * unit,
                        (static_cast<uint64_t>(info.freeram) + static_cast<uint64_t>(info.bufferram)) * unit};
}

std::optional<uint64_t> FreeDiskBytes(const std::string &path)
{
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for root and counts in f_frsize units.
    return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}
