#include "MediaWorker.h"

#include "SoundConversion.h"
#include "TextUtil.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// A slow disk still reads and writes this much a second; a large upload
// earns copying time at this pace on top of the limit.
constexpr std::uint64_t kCopyBytesPerSecond = 32ULL * 1024 * 1024;
// The worker's answer is one short line; more is not read.
constexpr std::size_t kMaxAnswerBytes = 4096;
// The rewritten file may exceed the upload by its index growing (a
// constant-size table written out in full); beyond this it is not a copy.
constexpr std::uint64_t kOutputSlackBytes = 16ULL * 1024 * 1024;
// Time the worker is given per minute of MP3 sound turned into AAC, for its
// processor and its wall-clock limit alike. On a shared 2-core machine it
// takes 0.83 s of processor and 1.3 s of wall-clock time (bench/SOUND.md);
// four conversions at once on two cores would take about 1.7 s each. This
// leaves room for a slower machine on top.
constexpr double kConversionSecondsPerSoundMinute = 2.5;
// The longest sound given conversion time: eight hours, a working day of
// recording, costs at most 20 minutes of one worker. A file claiming more
// (whatever it holds) gets no more; one holding more is refused for taking
// too long, rather than tying up a place for checks without end.
constexpr std::int64_t kMaxConvertedSoundS = 8 * 3600;

struct Finished {
    std::string output;
    int status = 0;
    bool timedOut = false;
};

std::vector<char *> argvOf(std::vector<std::string> &args)
{
    std::vector<char *> v;
    for (std::string &a : args)
        v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

pid_t spawn(const std::filesystem::path &program, std::vector<std::string> args, int stdoutFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawnattr_init(&attr);
    // The service ignores SIGPIPE; the worker gets every signal's default.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    args.insert(args.begin(), program.string());
    std::vector<char *> argv = argvOf(args);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        errno = err;
        return -1;
    }
    return pid;
}

// Reads the worker's answer until it exits or the time is up; a worker
// still running then is killed. Always reaps it.
Finished waitBounded(pid_t pid, UniqueFd out, std::chrono::seconds limit)
{
    Finished f;
    const auto deadline = Clock::now() + limit;
    const UniqueFd exited(int(::syscall(SYS_pidfd_open, pid, 0)));
    bool running = exited.valid();
    f.timedOut = !running; // without a way to watch it, it is not waited for
    while (running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p[2] = {{exited.get(), POLLIN, 0}, {out.get(), POLLIN, 0}};
        const int n = left > 0 ? ::poll(p, out.valid() ? 2 : 1, int(left)) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f.timedOut = true;
            break;
        }
        if (p[1].revents) {
            char buf[512];
            const ssize_t r = ::read(out.get(), buf, sizeof buf);
            if (r > 0 && f.output.size() < kMaxAnswerBytes)
                f.output.append(buf, std::size_t(r));
            if (r <= 0)
                out.reset();
        }
        running = !(p[0].revents & POLLIN);
    }
    if (f.timedOut)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &f.status, 0) < 0 && errno == EINTR) {}
    // What the worker wrote just before exiting is still in the pipe.
    for (char buf[512]; out.valid() && f.output.size() < kMaxAnswerBytes;) {
        const ssize_t r = ::read(out.get(), buf, sizeof buf);
        if (r <= 0)
            break;
        f.output.append(buf, std::size_t(r));
    }
    return f;
}

Finished run(const std::filesystem::path &program, std::vector<std::string> args, std::chrono::seconds limit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    const pid_t pid = spawn(program, std::move(args), writeEnd.get());
    if (pid < 0)
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(errno));
    writeEnd.reset();
    return waitBounded(pid, std::move(readEnd), limit);
}

MediaOutcome outcomeOf(const Finished &f, int seconds)
{
    if (f.timedOut)
        return MediaOutcome::refused("the check took longer than " + std::to_string(seconds) + " s");
    if (WIFSIGNALED(f.status)) {
        const int sig = WTERMSIG(f.status);
        if (sig == SIGXCPU || sig == SIGKILL)
            return MediaOutcome::refused("the check used more than its processor time");
        return MediaOutcome::refused(std::string("the check failed (") + strsignal(sig) + ")");
    }
    const auto parsed = parseOutcome(f.output.substr(0, f.output.find('\n') + 1));
    if (!parsed)
        return MediaOutcome::refused("the check ended without an answer (exit status "
                                     + std::to_string(WEXITSTATUS(f.status)) + ")");
    return *parsed;
}

// The seconds of sound a conversion is sized for.
std::int64_t convertedSoundSeconds(std::int64_t soundMs)
{
    return std::clamp<std::int64_t>(soundMs / 1000 + 1, 1, kMaxConvertedSoundS);
}

} // namespace

MediaWorker::MediaWorker(std::filesystem::path program, const MediaLimits &limits)
    : m_program(std::move(program))
    , m_limits(limits)
{
}

std::filesystem::path MediaWorker::besideThisProgram()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(".") : self.parent_path()) / "vidlark-media-worker";
}

int MediaWorker::allowedSeconds(std::uint64_t uploadBytes) const
{
    return m_limits.timeS + int(uploadBytes / kCopyBytesPerSecond);
}

int MediaWorker::conversionSeconds(std::uint64_t videoBytes, std::int64_t soundMs) const
{
    const std::int64_t soundS = convertedSoundSeconds(soundMs);
    return allowedSeconds(videoBytes) + int(std::ceil(double(soundS) / 60 * kConversionSecondsPerSoundMinute));
}

MediaOutcome MediaWorker::runJob(std::vector<std::string> args, std::uint64_t largestOutput, int seconds) const
{
    for (std::string &a : arguments(m_limits, seconds, largestOutput))
        args.push_back(std::move(a));
    try {
        return outcomeOf(run(m_program, std::move(args), std::chrono::seconds(seconds)), seconds);
    } catch (const std::exception &e) {
        return MediaOutcome::failed(e.what());
    }
}

MediaOutcome MediaWorker::check(const std::filesystem::path &upload, const std::filesystem::path &video,
                                const std::filesystem::path &poster) const
{
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(upload, ec);
    if (ec)
        return MediaOutcome::failed("cannot read the upload: " + ec.message());
    return runJob({"check", upload.string(), video.string(), poster.string()}, size + kOutputSlackBytes,
                  allowedSeconds(size));
}

MediaOutcome MediaWorker::convertSound(const std::filesystem::path &video, const std::filesystem::path &output,
                                       std::int64_t soundMs) const
{
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(video, ec);
    if (ec)
        return MediaOutcome::failed("cannot read the checked video: " + ec.message());
    // The AAC sound may take more room than the MP3 did, up to all of its
    // own bit rate where the MP3 was tiny.
    const std::uint64_t soundBytes =
        std::uint64_t(convertedSoundSeconds(soundMs)) * SoundConversion::kStereoBitRate / 8;
    return runJob({"convert", video.string(), output.string()}, size + kOutputSlackBytes + soundBytes,
                  conversionSeconds(size, soundMs));
}

std::string MediaWorker::probe() const
{
    std::vector<std::string> args {"probe"};
    for (std::string &a : arguments(m_limits, m_limits.timeS, kOutputSlackBytes))
        args.push_back(std::move(a));
    const Finished f = run(m_program, std::move(args), std::chrono::seconds(m_limits.timeS));
    if (f.timedOut || !WIFEXITED(f.status) || WEXITSTATUS(f.status) != 0)
        throw std::runtime_error("the media worker " + m_program.string()
                                 + " does not run: " + (f.output.empty() ? std::string("no answer") : f.output));
    return std::string(trim(f.output));
}

std::vector<std::string> MediaWorker::arguments(const MediaLimits &l, int seconds, std::uint64_t largestFile)
{
    return {std::to_string(l.maxWidth),  std::to_string(l.maxHeight),  std::to_string(l.maxPixels),
            std::to_string(l.maxTracks), std::to_string(l.maxSamples), std::to_string(l.memoryMb),
            std::to_string(seconds),     std::to_string(largestFile)};
}

bool MediaWorker::parseArguments(const std::vector<std::string> &args, MediaLimits &l, int &seconds,
                                 std::uint64_t &largestFile)
{
    constexpr std::size_t kCount = 8;
    if (args.size() != kCount)
        return false;
    std::uint64_t v[kCount] = {};
    for (std::size_t i = 0; i < kCount; ++i) {
        const auto n = parseUnsigned(args[i]);
        if (!n || *n == 0 || (i != 2 && i != 4 && i != 7 && *n > INT32_MAX))
            return false;
        v[i] = *n;
    }
    l.maxWidth = int(v[0]);
    l.maxHeight = int(v[1]);
    l.maxPixels = std::int64_t(v[2]);
    l.maxTracks = int(v[3]);
    l.maxSamples = std::int64_t(v[4]);
    l.memoryMb = v[5];
    seconds = int(v[6]);
    largestFile = v[7];
    return true;
}

} // namespace server
