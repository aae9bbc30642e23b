#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a download answers, from its Range and conditional headers.
namespace server {

struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0; // inclusive, for Partial
    std::uint64_t last = 0; // inclusive, for Partial
};

// One range of `bytes=` is served as asked; several ranges get the whole
// file (never more bytes than the file). A header we cannot read is
// ignored, as HTTP asks.
ByteRange parseRange(std::string_view header, std::uint64_t size);

// If-None-Match (a list, "*", weak or strong tags) wins over
// If-Modified-Since, as in HTTP. True: answer 304.
bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince, std::string_view etag,
                 std::int64_t lastModifiedUnix);

// If-Range: the range holds only while the file is the one the client has.
bool rangeStillValid(std::string_view ifRange, std::string_view etag, std::int64_t lastModifiedUnix);

} // namespace server
