#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// What an H.264 sequence parameter set declares about the pictures that
// follow: the size the decoder allocates for (whole macroblocks, before
// cropping) and how many reference pictures it keeps.
struct H264SpsInfo {
    int codedWidth = 0;
    int codedHeight = 0;
    int refFrames = 0;
};

// Reads one SPS NAL unit (header byte included, emulation prevention bytes
// still in). Nothing, with `why`, when it is not a well-formed SPS.
std::optional<H264SpsInfo> parseH264Sps(std::string_view nal, std::string &why);

// The SPS NAL units of an MP4 'avcC' record (AVCDecoderConfigurationRecord).
// Nothing, with `why`, when the record is malformed.
std::optional<std::vector<std::string_view>> spsOfAvcConfig(std::string_view avcC, std::string &why);

} // namespace server
