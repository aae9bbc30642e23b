#pragma once

#include "MediaLimits.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

// What an MP4 file's boxes declare, read without FFmpeg and without
// allocating by what the file claims: the tracks, their sample entries and
// the sizes of their sample tables. A demuxer would allocate an index entry
// per declared sample and a decoder would allocate at the declared picture
// size; these numbers are judged first.
struct Mp4Track {
    enum class Kind { Video, Audio, Other };
    Kind kind = Kind::Other;
    std::string format; // the sample entry's four letters
    int sampleEntries = 0;
    int width = 0; // from a visual sample entry
    int height = 0;
    std::string avcConfig; // the 'avcC' payload, if any
    std::int64_t sampleCount = 0;
    std::uint32_t constantSampleSize = 0; // 0: sizes are listed
    std::uint64_t listedSampleBytes = 0; // the sum of the listed sizes
    std::int64_t mostTableEntries = 0; // the longest time, chunk or sync table
};

struct Mp4Summary {
    std::vector<Mp4Track> tracks;
    int movieBoxes = 0;
    std::int64_t fragmentSamples = 0; // samples declared by movie fragments
};

// Reads up to `n` bytes at `offset`; returns how many were read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, char *buffer, std::size_t n)>;

// Walks the boxes of a file of `fileSize` bytes. Nothing, with `why`, when
// a box overruns its parent or a table claims more entries than it holds.
std::optional<Mp4Summary> scanMp4(const ReadAt &read, std::uint64_t fileSize, std::string &why);

// Empty when what the file declares is within the limits; else why not.
std::string judgeDeclared(const Mp4Summary &summary, std::uint64_t fileSize, const MediaLimits &limits);

} // namespace server
