#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace server {

struct MediaInfo {
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
};

// Opens an uploaded file with the MP4 demuxer only (no other demuxer ever
// sees client bytes, and no other file is followed): an MP4-family file
// with an H.264 video stream gives its picture size and length. `why` says
// what is wrong otherwise.
std::optional<MediaInfo> checkMp4H264(const std::filesystem::path &file, std::string &why);

// Decodes the first picture of the video and gives it as JPEG bytes, no
// larger than 1280x1280, keeping the aspect. Nothing, with `why`, on failure.
std::optional<std::string> makePoster(const std::filesystem::path &video, std::string &why);

} // namespace server
