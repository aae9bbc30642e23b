#pragma once

#include "MediaLimits.h"
#include "MediaOutcome.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

// Runs vidlark-media-worker, the small program that checks and rewrites an
// upload inside its own confinement, and waits for it no longer than the
// wall-clock limit. Whatever the upload does to the worker (memory,
// processor time, a crash, a hang), the service gets an outcome back.
// Thread-safe: each call starts its own worker.
class MediaWorker
{
public:
    MediaWorker(std::filesystem::path program, const MediaLimits &limits);

    // The worker beside the running executable (the build folder, or the
    // installed bin folder).
    static std::filesystem::path besideThisProgram();

    // Blocking. `video` and `poster` exist and are empty; the worker fills
    // them when it accepts the upload.
    MediaOutcome check(const std::filesystem::path &upload, const std::filesystem::path &video,
                       const std::filesystem::path &poster) const;

    // Blocking. Rewrites a checked video whose sound is MP3 (`soundMs` long,
    // as the check measured it) into `output` (existing and empty) with
    // AAC sound, the picture copied.
    MediaOutcome convertSound(const std::filesystem::path &video, const std::filesystem::path &output,
                              std::int64_t soundMs) const;

    // Starts the worker once without an upload: a line for the start-up log
    // saying how it is confined. Throws when the worker cannot run.
    std::string probe() const;

    // Wall-clock seconds a check of a file of this size may take: the limit,
    // plus time to copy a large file at a slow disk's pace (copying is
    // reading and writing, not decoding, so it cannot be a bomb).
    int allowedSeconds(std::uint64_t uploadBytes) const;
    // Seconds a sound conversion may take: those of a check of the file,
    // plus the encoding time of `soundMs` of sound, for at most the longest
    // sound a stored video is given (see kMaxConvertedSoundS).
    int conversionSeconds(std::uint64_t videoBytes, std::int64_t soundMs) const;

    // The worker's command line, and the limits it reads back from it.
    static std::vector<std::string> arguments(const MediaLimits &limits, int seconds, std::uint64_t largestFile);
    static bool parseArguments(const std::vector<std::string> &args, MediaLimits &limits, int &seconds,
                               std::uint64_t &largestFile);

private:
    MediaOutcome runJob(std::vector<std::string> args, std::uint64_t largestInput, int seconds) const;

    std::filesystem::path m_program;
    MediaLimits m_limits;
};

} // namespace server
