/*
 * Turns Range, If-None-Match, If-Modified-Since and If-Range header values into decisions for a
 * download of known size, ETag and modification time. Each function trims the raw header text
 * first. On text it cannot read, it falls back to serving the whole, current file.
 */
#include "ByteRange.h"

#include "TextUtil.h"

namespace server {

ByteRange parseRange(std::string_view header, std::uint64_t size)
{
    ByteRange whole;
    header = trim(header);
    // The "bytes=" unit is matched without regard to case.
    if (header.size() < 6 || !equalsIgnoreCase(header.substr(0, 6), "bytes="))
        return whole;
    const std::string_view ranges = trim(header.substr(6));
    // Any comma means several ranges, which are answered with the whole file.
    if (ranges.find(',') != std::string_view::npos)
        return whole;
    const std::size_t dash = ranges.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view a = trim(ranges.substr(0, dash));
    const std::string_view b = trim(ranges.substr(dash + 1));
    ByteRange r;
    r.kind = ByteRange::Kind::Partial;
    if (a.empty()) {
        // Suffix form "-N" asks for the last N bytes. Example: size 1000, "-200" gives 800..999,
        // and "-5000" gives 0..999.
        const auto suffix = parseUnsigned(b);
        if (!suffix)
            return whole;
        // A zero-length suffix or an empty file cannot be satisfied.
        if (*suffix == 0 || size == 0)
            return {ByteRange::Kind::Unsatisfiable, 0, 0};
        r.first = *suffix >= size ? 0 : size - *suffix;
        r.last = size - 1;
        return r;
    }
    const auto first = parseUnsigned(a);
    // An open end such as "500-" reads as UINT64_MAX and is then clamped to size - 1.
    const auto last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : parseUnsigned(b);
    if (!first || !last || *last < *first)
        return whole;
    // A start at or past the end is unsatisfiable; an end past it is only clamped.
    if (*first >= size)
        return {ByteRange::Kind::Unsatisfiable, 0, 0};
    r.first = *first;
    r.last = *last >= size ? size - 1 : *last;
    return r;
}

namespace {

// Weak comparison: W/"x" matches "x".
std::string_view opaque(std::string_view tag)
{
    tag = trim(tag);
    if (tag.size() >= 2 && tag.substr(0, 2) == "W/")
        tag.remove_prefix(2);
    return tag;
}

} // namespace

bool notModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince, std::string_view etag,
                 std::int64_t lastModifiedUnix)
{
    if (!trim(ifNoneMatch).empty()) {
        std::string_view list = ifNoneMatch;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view tag = trim(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            // "*" matches any existing file, and tags are compared weakly on both sides.
            if (tag == "*" || opaque(tag) == opaque(etag))
                return true;
        }
        return false;
    }
    // If-Modified-Since counts only when If-None-Match is absent, and an unreadable date never
    // gives 304.
    const auto since = parseHttpDate(trim(ifModifiedSince));
    // Example: a file modified at 100 and since = 100 gives 304; a file modified at 101 is served.
    return since && lastModifiedUnix <= *since;
}

bool rangeStillValid(std::string_view ifRange, std::string_view etag, std::int64_t lastModifiedUnix)
{
    ifRange = trim(ifRange);
    if (ifRange.empty())
        return true;
    // A quoted tag must equal the ETag exactly, and a weak tag never keeps the range.
    if (ifRange.front() == '"')
        return ifRange == etag; // strong comparison only
    if (ifRange.substr(0, 2) == "W/")
        return false;
    const auto date = parseHttpDate(ifRange);
    // A date keeps the range only if it equals the modification time exactly.
    return date && *date == lastModifiedUnix;
}

} // namespace server
