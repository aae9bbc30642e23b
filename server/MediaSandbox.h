#pragma once

#include <cstdint>
#include <string>

namespace server {

// The confinement the media worker puts itself in before it reads a byte of
// an upload. What could be set up is reported, so the service can say so.
struct SandboxReport {
    bool ok = false;
    bool ownNetwork = false;  // in a network namespace of its own (no interfaces)
    std::string why;          // when not ok
};

struct SandboxLimits {
    std::uint64_t addressSpaceBytes = 0;
    int cpuSeconds = 0;
    std::uint64_t largestFileBytes = 0;  // any file it writes
};

// Closes every descriptor from 3 up (the service's sockets and files).
void closeInheritedDescriptors();

// Resource limits, no new privileges, a network namespace where the kernel
// allows one, and a system call filter that refuses sockets, running
// programs, and creating, changing or opening files for writing. Files
// opened before stay usable. Irreversible for the calling process.
SandboxReport enterSandbox(const SandboxLimits &limits);

} // namespace server
