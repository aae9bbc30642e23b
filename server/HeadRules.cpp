/*
 * Judges raw request-head text and two header values, with no state between calls.
 */
#include "HeadRules.h"

#include "TextUtil.h"

namespace server {

bool hasObsoleteFolding(std::string_view raw)
{
    const std::size_t end = raw.find("\r\n\r\n");
    // The head keeps the CRLF that ends its last header line but drops the blank line, so body
    // bytes that follow are never judged.
    const std::string_view head = raw.substr(0, end == std::string_view::npos ? raw.size() : end + 2);
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
        // The head's final CRLF has nothing after it, so only a line starting with a space or tab
        // counts.
        if (at + 2 < head.size() && (head[at + 2] == ' ' || head[at + 2] == '\t'))
            return true;
    }
    return false;
}

bool transferEncodingAccepted(std::string_view value) { return equalsIgnoreCase(trim(value), "chunked"); }

std::optional<std::uint64_t> announcedUploadLength(std::string_view value) { return parseUnsigned(trim(value)); }

} // namespace server
