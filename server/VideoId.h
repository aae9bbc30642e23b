#pragma once

#include <string>
#include <string_view>

// Names of uploaded videos and the secrets that delete them. Only names that
// pass isValidId() are ever turned into paths or queries.
namespace server {

// 128 bits from the system's generator, base64url without padding: 22 characters.
std::string newVideoId();
// 256 bits, base64url: 43 characters. Stored only as tokenHash().
std::string newDeleteToken();

bool isValidId(std::string_view id);
bool isValidToken(std::string_view token);

// Lower-case hex SHA-256 of the token.
std::string tokenHash(std::string_view token);
// Compares two hashes in time independent of where they differ.
bool sameHash(std::string_view a, std::string_view b);

std::string base64Url(const unsigned char *data, std::size_t size);

} // namespace server
