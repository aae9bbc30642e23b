#pragma once

#include "AsioIncludes.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace server {

// The PROXY protocol header (version 1, text, or 2, binary) a proxy in
// front may send before the request, naming the client it forwards for.
// Read only from trusted proxies.
struct ProxyHeader {
    enum class Kind {
        NotProxy, // the bytes are something else (a request, a TLS hello)
        NeedMore, // a header so far, not yet whole
        Invalid, // a header, malformed or too long
        Parsed,
    };
    Kind kind = Kind::NotProxy;
    std::size_t length = 0; // bytes the header takes, when Parsed
    std::optional<net::ip::address> source; // the client; none for LOCAL or UNKNOWN

    // Judges the first bytes of a connection.
    static ProxyHeader parse(std::string_view bytes);
    // Long enough for any header we accept.
    static constexpr std::size_t kMaxBytes = 16 + 216;
};

} // namespace server
