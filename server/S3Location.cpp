#include "S3Location.h"

#include "TextUtil.h"

namespace server {

namespace {

constexpr std::string_view kScheme = "s3://";

// Bucket names as S3 allows them for path-style addresses: 3 to 63 of
// lower-case letters, digits, dots and hyphens, starting and ending with a
// letter or digit. Anything else could change the request path.
bool validBucket(std::string_view b)
{
    // A name of 2 or 64 characters fails here, before the character scan runs.
    if (b.size() < 3 || b.size() > 63)
        return false;
    for (char c : b) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    return alnum(b.front()) && alnum(b.back());
}

// http(s)://host[:port] with no path, query, credentials or blanks.
bool validEndpoint(std::string &url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    std::string_view rest = url;
    if (rest.rfind("http://", 0) == 0)
        rest.remove_prefix(7);
    else if (rest.rfind("https://", 0) == 0)
        rest.remove_prefix(8);
    else
        return false;
    if (rest.empty())
        return false;
    for (char c : rest) {
        // Control characters and the space (every byte up to ' ') are refused, along with path,
        // query, fragment, userinfo and backslash separators, so only a host with an optional port
        // can remain. The port's digits are not checked.
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\')
            return false;
    }
    return true;
}

bool validRegion(std::string_view r)
{
    // An empty value is refused, so a region key cannot replace the default with nothing.
    if (r.empty() || r.size() > 64)
        return false;
    for (char c : r) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

bool isS3Address(std::string_view text) { return text.rfind(kScheme, 0) == 0; }

std::optional<S3Location> parseS3Location(std::string_view text, std::string &error)
{
    if (!isS3Address(text)) {
        error = "must start with s3://";
        return std::nullopt;
    }
    text.remove_prefix(kScheme.size());
    // Without a '?', q is npos and substr(0, npos) takes the whole remainder as the bucket. Such
    // an address then fails for want of an endpoint.
    const std::size_t q = text.find('?');
    S3Location loc;
    loc.bucket = std::string(text.substr(0, q));
    if (!validBucket(loc.bucket)) {
        error = "needs a bucket name of 3 to 63 lower-case letters, digits, dots and hyphens";
        return std::nullopt;
    }
    const std::string query = q == std::string_view::npos ? std::string() : std::string(text.substr(q + 1));
    const auto endpoint = queryValue(query, "endpoint");
    if (!endpoint) {
        error = "needs endpoint=URL (for example endpoint=https://s3.example.org)";
        return std::nullopt;
    }
    loc.endpoint = *endpoint;
    if (!validEndpoint(loc.endpoint)) {
        error = "endpoint must be http:// or https:// with a host and port, without a path";
        return std::nullopt;
    }
    if (const auto region = queryValue(query, "region")) {
        if (!validRegion(*region)) {
            error = "region must be lower-case letters, digits and hyphens";
            return std::nullopt;
        }
        loc.region = *region;
    }
    if (const auto part = queryValue(query, "part-mb")) {
        const auto mb = parseUnsigned(*part);
        if (!mb || *mb < kS3MinPartMb || *mb > kS3MaxPartMb) {
            error = "part-mb must be a whole number from " + std::to_string(kS3MinPartMb) + " to "
                + std::to_string(kS3MaxPartMb);
            return std::nullopt;
        }
        // Megabytes here are MiB: part-mb=8 gives 8 * 1048576 = 8388608 bytes. The range check
        // above keeps the product far from overflow.
        loc.partBytes = *mb * 1024 * 1024;
    }
    return loc;
}

} // namespace server
