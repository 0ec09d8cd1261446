#pragma once
// What the About box tells of the machine it runs on.
#include <cstdint>
#include <optional>
#include <string>

struct SystemDescription {
    std::string systemName; // uname: "Linux"
    std::string release;    // uname: the kernel release
    std::string machine;    // uname: the processor architecture, "x86_64"
    unsigned processors = 1; // online processors
};
SystemDescription DescribeSystem();

struct MemoryStatus {
    uint64_t totalBytes = 0;     // physical memory
    uint64_t availableBytes = 0; // free, with the buffers the kernel gives back on demand
};
std::optional<MemoryStatus> QueryMemoryStatus();

// Free space of the file system holding path, as an ordinary user may use it.
std::optional<uint64_t> FreeDiskBytes(const std::string &path);
