#include "MediaSandbox.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace server {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
// System call numbers from here on belong to the x32 ABI, which a filter
// written for x86-64 numbers would misread.
constexpr std::uint32_t kX32Base = 0x40000000;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// The worker only reads its input and writes files it was handed open (and
// the one the MP4 writer reopens for reading to put the index in front).
// Descriptors it can still get: a couple for that reopening.
constexpr rlim_t kMaxDescriptors = 16;

// Calls refused outright: no sockets, no other programs, no processes of
// its own, nothing created, renamed, removed or changed in the file system,
// no signals to others, no tracing, no asynchronous file rings (they would
// pass the filter by).
const std::vector<long> &refusedCalls()
{
    static const std::vector<long> calls = {
        SYS_socket,
        SYS_socketpair,
        SYS_connect,
        SYS_bind,
        SYS_execve,
        SYS_execveat,
        SYS_unlinkat,
        SYS_renameat,
        SYS_renameat2,
        SYS_mkdirat,
        SYS_linkat,
        SYS_symlinkat,
        SYS_truncate,
        SYS_fchmod,
        SYS_fchmodat,
        SYS_fchown,
        SYS_fchownat,
        SYS_mknodat,
        SYS_ptrace,
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_kill,
        SYS_io_uring_setup,
        SYS_open_by_handle_at,
        SYS_openat2,
        SYS_mount,
        SYS_umount2,
        SYS_chroot,
        SYS_pivot_root,
        SYS_setxattr,
        SYS_fsetxattr,
        SYS_lsetxattr,
        SYS_removexattr,
        SYS_fremovexattr,
        SYS_lremovexattr,
        SYS_utimensat,
#ifdef SYS_open
        SYS_creat,
        SYS_unlink,
        SYS_rename,
        SYS_mkdir,
        SYS_rmdir,
        SYS_link,
        SYS_symlink,
        SYS_chmod,
        SYS_chown,
        SYS_lchown,
        SYS_mknod,
        SYS_fork,
        SYS_vfork,
        SYS_utime,
        SYS_utimes,
        SYS_futimesat,
#endif
    };
    return calls;
}

constexpr std::uint32_t kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

sock_filter stmt(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf)
{
    return BPF_JUMP(code, k, jt, jf);
}

// open() and openat() pass only without any flag that writes or creates.
void addOpenRule(std::vector<sock_filter> &p, long nr, int flagsArg)
{
    const std::uint32_t refuse = SECCOMP_RET_ERRNO | EACCES;
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 4));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, std::uint32_t(offsetof(seccomp_data, args) + 8 * flagsArg)));
    p.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, kWriteFlags, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, refuse));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

bool installFilter(std::string &why)
{
#if defined(__x86_64__) || defined(__aarch64__)
    const std::uint32_t refuse = SECCOMP_RET_ERRNO | EACCES;
    std::vector<sock_filter> p;
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, kX32Base, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, refuse));
#endif
    for (long nr : refusedCalls()) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(nr), 0, 1));
        p.push_back(stmt(BPF_RET | BPF_K, refuse));
    }
#ifdef SYS_open
    addOpenRule(p, SYS_open, 1);
#endif
    addOpenRule(p, SYS_openat, 2);
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog prog {static_cast<unsigned short>(p.size()), p.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        why = std::string("cannot install the system call filter: ") + std::strerror(errno);
        return false;
    }
    return true;
#else
    why = "no system call filter for this processor";
    return false;
#endif
}

bool setLimit(int resource, rlim_t soft, rlim_t hard, std::string &why, const char *name)
{
    const rlimit lim {soft, hard};
    if (::setrlimit(resource, &lim) == 0)
        return true;
    why = std::string("cannot limit ") + name + ": " + std::strerror(errno);
    return false;
}

// A namespace with no interfaces at all: as root directly, otherwise inside
// a user namespace where the kernel allows those to unprivileged users.
bool enterOwnNetwork() { return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0; }

// Every file system right the kernel's Landlock knows, by its version, so
// none is left unhandled (an unhandled right is allowed everywhere).
std::uint64_t landlockRights(long abi)
{
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // version 1
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    return rights;
}

// False when the kernel has no Landlock (the other layers still hold).
bool restrictFiles(const std::vector<std::filesystem::path> &readable)
{
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return false;
    landlock_ruleset_attr attr {};
    attr.handled_access_fs = landlockRights(abi);
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0)
        return false;
    bool ok = true;
    for (const std::filesystem::path &p : readable) {
        const int fd = ::open(p.c_str(), O_PATH | O_CLOEXEC);
        landlock_path_beneath_attr rule {};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE;
        rule.parent_fd = fd;
        ok = ok && fd >= 0 && ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    ok = ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
}

// A worker started by a service running as root would keep root's powers;
// it needs none of them once its namespace is made.
bool dropCapabilities()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return ::syscall(SYS_capset, &header, none) == 0;
}

} // namespace

void closeInheritedDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    const rlim_t most = [] {
        rlimit lim {};
        return ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY ? lim.rlim_cur : 65536;
    }();
    for (rlim_t fd = 3; fd < most; ++fd)
        ::close(int(fd));
}

SandboxReport enterSandbox(const SandboxLimits &limits)
{
    SandboxReport r;
    // Over-long files end in an error the worker reports, not in a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t cpu = rlim_t(limits.cpuSeconds);
    if (!setLimit(RLIMIT_AS, limits.addressSpaceBytes, limits.addressSpaceBytes, r.why, "the address space")
        || !setLimit(RLIMIT_CPU, cpu, cpu + 1, r.why, "processor time")
        || !setLimit(RLIMIT_FSIZE, limits.largestFileBytes, limits.largestFileBytes, r.why, "file sizes")
        || !setLimit(RLIMIT_CORE, 0, 0, r.why, "core dumps")
        || !setLimit(RLIMIT_NOFILE, kMaxDescriptors, kMaxDescriptors, r.why, "descriptors"))
        return r;
    r.ownNetwork = enterOwnNetwork();
    if (!dropCapabilities()) {
        r.why = std::string("cannot drop capabilities: ") + std::strerror(errno);
        return r;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        r.why = std::string("cannot drop the right to new privileges: ") + std::strerror(errno);
        return r;
    }
    r.filesRestricted = restrictFiles(limits.readable);
    r.ok = installFilter(r.why);
    return r;
}

} // namespace server
