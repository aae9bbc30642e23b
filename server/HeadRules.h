#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

// Rules on a request head that the HTTP parser is lenient about, where
// leniency lets a request be read two ways (one way here, another by a
// proxy in front): such heads are refused (400) and the connection closed.

// A header line continued on the next (obsolete line folding, a line that
// begins with a space or tab) in the head that ends at the first blank
// line of `raw`. The parser would join the lines silently.
bool hasObsoleteFolding(std::string_view raw);

// Transfer-Encoding is accepted only as exactly "chunked" (any case, blanks
// around it): "chunked, identity" or "gzip" would otherwise be taken as
// having no body, and the body as the next request.
bool transferEncodingAccepted(std::string_view value);

// The size an upload is announced to have in an "Upload-Length" header
// (decimal digits only, as in Content-Length); nothing when the value is
// anything else.
std::optional<std::uint64_t> announcedUploadLength(std::string_view value);

} // namespace server
