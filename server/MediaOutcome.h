#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace server {

// What the media worker made of an upload, and the one line it tells the
// service about it on its standard output.
struct MediaOutcome {
    enum class Kind {
        Accepted, // the rewritten video (and the poster, if any) are in place
        Refused, // the upload is not a video we keep: 415
        Failed, // the upload could not be checked or written (the disk, the worker)
    };
    Kind kind = Kind::Failed;
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
    bool hasPoster = false;
    std::string why; // for Refused and Failed; one line
    // Accepted with MP3 sound: its length, for SoundConversion (0: the
    // sound is kept as it is).
    std::int64_t soundToConvertMs = 0;

    static MediaOutcome refused(std::string why) { return {Kind::Refused, 0, 0, 0, false, std::move(why)}; }
    static MediaOutcome failed(std::string why) { return {Kind::Failed, 0, 0, 0, false, std::move(why)}; }
};

// "accepted W H MS POSTER [CONVERT_MS]", "refused WHY" or "failed WHY",
// ending in a newline; CONVERT_MS is written when it is not 0.
std::string formatOutcome(const MediaOutcome &outcome);
// Nothing when the line is none of those.
std::optional<MediaOutcome> parseOutcome(const std::string &line);

} // namespace server
