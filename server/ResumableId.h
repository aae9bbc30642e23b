#pragma once

#include <optional>
#include <string>
#include <string_view>

// The ids of resumable uploads, and what the service keeps of them. The id
// is the upload's secret (with open uploads, the only one): the list keeps
// its hash, and a deletion token kept for repeating an answer is sealed
// with the id, so neither can be read from the list alone.
namespace server {

// 128 bits from the system's generator, as 32 lower-case hex digits.
std::string newResumableId();
bool isValidResumableId(std::string_view id);
// Lower-case hex SHA-256 of the id.
std::string resumableIdHash(std::string_view id);

// `secret` made unreadable without `id`, as hex, and back (nothing when
// `sealed` is not what sealSecret() made with that id). For secrets of at
// most 64 bytes, each sealed once with its own id.
std::string sealSecret(std::string_view secret, std::string_view id);
std::optional<std::string> openSecret(std::string_view sealed, std::string_view id);

} // namespace server
