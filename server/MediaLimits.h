#pragma once

#include <cstdint>

namespace server {

// What an uploaded file may declare and what checking it may cost. The
// media worker gets these on its command line; the service reads them from
// its settings.
struct MediaLimits {
    // The largest picture accepted: 8192 on a side covers 8K recordings of
    // any aspect, and 36 megapixels covers 8K UHD (33.2) while keeping one
    // decoded picture under 60 MB.
    int maxWidth = 8192;
    int maxHeight = 8192;
    std::int64_t maxPixels = 36'000'000;
    // One picture track and one sound track: what the player shows and
    // what the desktop program records.
    int maxVideoTracks = 1;
    int maxAudioTracks = 1;
    // Every track counted (timed text, chapters, time codes ride along but
    // are not kept): more is only a way to make the reader do work.
    int maxTracks = 4;
    // The demuxer keeps 24 bytes of index per sample; 4 million samples
    // (18 hours of 60 fps picture) is about 100 MB of it.
    std::int64_t maxSamples = 4'000'000;
    // The media worker's address space, processor time and wall-clock time.
    std::uint64_t memoryMb = 512;
    int timeS = 10;
};

} // namespace server
