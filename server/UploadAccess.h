#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Who may upload: anyone who reaches the service, or only clients with a
// valid upload key.
enum class UploadAccess { Open, Keys };

// "open" or "keys"; nothing for anything else.
std::optional<UploadAccess> parseUploadAccess(std::string_view text);

// "localhost", an address in 127.0.0.0/8, or ::1 (also in brackets or as
// an IPv4-mapped IPv6 address).
bool isLoopbackHost(std::string_view host);

// The host of an http(s):// address, without brackets, port or user part;
// empty when it has none.
std::string hostOfUrl(std::string_view url);

// Open only when the service can be reached from this machine alone: it
// listens on a loopback address and its links (the public URL, when one is
// set) point to one. Anything else needs a key.
UploadAccess defaultUploadAccess(std::string_view listenHost, std::string_view publicUrl);

// The start-up line that says who may upload.
std::string uploadAccessText(UploadAccess access, bool chosenByDefault, std::uint64_t keyQuotaMbPerDay);

} // namespace server
