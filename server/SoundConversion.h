#pragma once

#include "FfmpegHandles.h"
#include "MediaOutcome.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace server {

// Rewrites a checked video whose sound is MP3 with AAC-LC sound instead:
// MP3 in MP4 plays silently on iPhones, iPads, Safari and older QuickTime,
// and Chromium's Media Source Extensions refuse it. Only the sound is
// decoded and encoded again; the picture's packets are copied untouched,
// and the new file has its index in front. Runs in the media worker, like
// MediaCheck: the output is opened first, while creating files is still
// allowed, then the input is read inside the sandbox.
class SoundConversion
{
public:
    // The AAC sound's bit rate for two channels (one gets half): what the
    // desktop program records AAC at, clean with FFmpeg's native encoder on
    // music as well as speech, and above the 128 kbit/s the program's MP3
    // had, so nothing audible is lost on top of the MP3's own loss.
    static constexpr std::int64_t kStereoBitRate = 160000;

    SoundConversion();
    ~SoundConversion();
    SoundConversion(const SoundConversion &) = delete;
    SoundConversion &operator=(const SoundConversion &) = delete;

    bool openOutput(const std::filesystem::path &video, std::string &why);
    // Accepted (with the picture's size) when the output is complete.
    MediaOutcome run(const std::filesystem::path &input);

private:
    struct Sound;
    MediaOutcome openInput(const std::filesystem::path &input);
    MediaOutcome prepareStreams();
    MediaOutcome copyAll();
    MediaOutcome finish();

    media::AvInputPtr m_in;
    media::AvOutputPtr m_out;
    int m_videoIn = -1;
    int m_audioIn = -1;
    int m_videoOut = -1;
    std::unique_ptr<Sound> m_sound;
};

} // namespace server
