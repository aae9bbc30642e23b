// vidlark-media-worker: checks one upload for vidlark-server and rewrites it,
// confined (see MediaSandbox.h). It answers with one line on its standard
// output (see MediaOutcome.h); the service starts one per upload.
//
//   vidlark-media-worker check UPLOAD VIDEO POSTER LIMITS...
//   vidlark-media-worker convert VIDEO OUTPUT LIMITS...   (MP3 sound to AAC)
//   vidlark-media-worker probe LIMITS...

#include "MediaCheck.h"
#include "MediaSandbox.h"
#include "MediaWorker.h"
#include "SoundConversion.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitAccepted = 0;
constexpr int kExitRefused = 1;
constexpr int kExitFailed = 3;
constexpr int kExitUsage = 2;

int answer(const server::MediaOutcome &o)
{
    // One write, so the line arrives whole even if the process dies next.
    const std::string line = server::formatOutcome(o);
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {}
    switch (o.kind) {
    case server::MediaOutcome::Kind::Accepted:
        return kExitAccepted;
    case server::MediaOutcome::Kind::Refused:
        return kExitRefused;
    case server::MediaOutcome::Kind::Failed:
        break;
    }
    return kExitFailed;
}

server::SandboxLimits sandboxLimits(const server::MediaLimits &limits, int seconds, std::uint64_t largestFile)
{
    server::SandboxLimits s;
    s.addressSpaceBytes = limits.memoryMb * 1024 * 1024;
    s.cpuSeconds = seconds;
    s.largestFileBytes = largestFile;
    return s;
}

// Enters the sandbox and says what it got, checking that a socket is refused.
int probe(const server::SandboxLimits &limits)
{
    const server::SandboxReport r = server::enterSandbox(limits);
    if (!r.ok)
        return answer(server::MediaOutcome::failed(r.why));
    const bool socketsRefused = ::socket(AF_INET, SOCK_STREAM, 0) < 0 && errno == EACCES;
    const bool filesRefused = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC) < 0;
    const std::string line = std::string("network namespace ") + (r.ownNetwork ? "of its own" : "not available")
        + (socketsRefused ? ", sockets refused" : ", SOCKETS ALLOWED")
        + (filesRefused ? ", no other file readable (Landlock)" : ", other files readable (no Landlock)")
        + ", no capabilities\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {}
    return socketsRefused ? kExitAccepted : kExitFailed;
}

// The same confinement as a check: the output is opened first, then only
// it and the checked video may be read.
int convert(server::SandboxLimits sandbox, const std::string &video, const std::string &output)
{
    sandbox.readable = {video, output};
    server::SoundConversion conversion;
    std::string why;
    if (!conversion.openOutput(output, why))
        return answer(server::MediaOutcome::failed(why));
    const server::SandboxReport r = server::enterSandbox(sandbox);
    if (!r.ok)
        return answer(server::MediaOutcome::failed(r.why));
    return answer(conversion.run(video));
}

} // namespace

int main(int argc, char **argv)
{
    // A service killed outright takes its checks with it (one orphaned in
    // the instant before this is still ended by its processor-time limit).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    server::closeInheritedDescriptors();
    // Notes about a hostile file would flood the service's log; the answer
    // line carries the reason.
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = args.empty() ? std::string() : args[0];
    const std::size_t first = command == "check" ? 4 : command == "convert" ? 3 : 1;
    server::MediaLimits limits;
    int seconds = 0;
    std::uint64_t largestFile = 0;
    if (args.size() < first || (command != "check" && command != "convert" && command != "probe")
        || !server::MediaWorker::parseArguments({args.begin() + long(first), args.end()}, limits, seconds, largestFile))
        return kExitUsage;
    server::SandboxLimits sandbox = sandboxLimits(limits, seconds, largestFile);
    if (command == "probe")
        return probe(sandbox);
    if (command == "convert")
        return convert(sandbox, args[1], args[2]);
    sandbox.readable = {args[1], args[2]};
    server::MediaCheck media(limits);
    std::string why;
    if (!media.openOutputs(args[2], args[3], why))
        return answer(server::MediaOutcome::failed(why));
    const server::SandboxReport r = server::enterSandbox(sandbox);
    if (!r.ok)
        return answer(server::MediaOutcome::failed(r.why));
    return answer(media.run(args[1]));
}
