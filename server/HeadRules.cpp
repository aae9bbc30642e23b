#include "HeadRules.h"

#include "TextUtil.h"

namespace server {

bool hasObsoleteFolding(std::string_view raw)
{
    const std::size_t end = raw.find("\r\n\r\n");
    const std::string_view head = raw.substr(0, end == std::string_view::npos ? raw.size() : end + 2);
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
        if (at + 2 < head.size() && (head[at + 2] == ' ' || head[at + 2] == '\t'))
            return true;
    }
    return false;
}

bool transferEncodingAccepted(std::string_view value)
{
    return equalsIgnoreCase(trim(value), "chunked");
}

std::optional<std::uint64_t> announcedUploadLength(std::string_view value)
{
    value = trim(value);
    // Twenty digits could pass the largest 64-bit number.
    if (value.empty() || value.size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    return n;
}

} // namespace server
