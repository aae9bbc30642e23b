#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

// The confinement the media worker puts itself in before it reads a byte of
// an upload. What could be set up is reported, so the service can say so.
struct SandboxReport {
    bool ok = false;
    bool ownNetwork = false; // in a network namespace of its own (no interfaces)
    bool filesRestricted = false; // Landlock: only `readable` can be opened
    std::string why; // when not ok
};

struct SandboxLimits {
    std::uint64_t addressSpaceBytes = 0;
    int cpuSeconds = 0;
    std::uint64_t largestFileBytes = 0; // any file it writes
    // The only files it may open from now on (for reading), where the
    // kernel offers Landlock: the upload, and the output the MP4 writer
    // reads back to put the index in front.
    std::vector<std::filesystem::path> readable;
};

// Closes every descriptor from 3 up (the service's sockets and files).
void closeInheritedDescriptors();

// Resource limits, no new privileges, a network namespace where the kernel
// allows one, no file to open but the readable ones where the kernel has
// Landlock, and a system call filter that refuses sockets, running
// programs, reading other processes, and creating, changing or opening
// files for writing. Files opened before stay usable. Irreversible for the
// calling process.
SandboxReport enterSandbox(const SandboxLimits &limits);

} // namespace server
