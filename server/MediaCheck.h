#pragma once

#include "FfmpegHandles.h"
#include "MediaLimits.h"
#include "MediaOutcome.h"
#include "UniqueFd.h"

#include <filesystem>
#include <string>

namespace server {

// Checks an upload and keeps only its media: what the file declares is
// judged before any decoding, the chosen picture and sound tracks are copied
// (no re-encoding) into a new MP4 with its index in front, and the first
// picture becomes the poster. Anything else in the upload stays behind.
// MP3 sound is copied too, and its length reported for SoundConversion.
// Runs in the media worker: the outputs are opened first, while creating
// files is still allowed, then the upload is read inside the sandbox.
class MediaCheck
{
public:
    explicit MediaCheck(const MediaLimits &limits)
        : m_limits(limits)
    {
    }

    bool openOutputs(const std::filesystem::path &video, const std::filesystem::path &poster, std::string &why);
    MediaOutcome run(const std::filesystem::path &upload);

private:
    struct Copy;
    MediaOutcome judgeFile(const std::filesystem::path &upload);
    MediaOutcome openUpload(const std::filesystem::path &upload);
    MediaOutcome prepareOutput(Copy &copy);
    MediaOutcome openDecoder(Copy &copy);
    MediaOutcome copyPackets(Copy &copy);
    void feedDecoder(Copy &copy, const AVPacket *pkt);
    MediaOutcome finish(Copy &copy);

    MediaLimits m_limits;
    media::AvInputPtr m_in;
    media::AvOutputPtr m_out;
    UniqueFd m_poster;
};

} // namespace server
