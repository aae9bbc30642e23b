#pragma once

#include "MetadataStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Keys that let a client upload when the service takes uploads only with a
// key. The key is shown once when it is made; the store keeps its hash.
namespace server {

// 256 bits from the system's generator, base64url: 43 characters.
std::string newUploadKey();

// Names an operator gives keys: 1 to 64 of A-Z a-z 0-9 . _ - (they are
// printed in lists and logs, and passed on command lines).
bool isValidKeyName(std::string_view name);

// The credentials of "Authorization: Bearer KEY"; nothing for any other
// form (another scheme, no value, blanks or other characters inside).
std::optional<std::string> bearerCredentials(std::string_view authorization);

// The valid (not revoked) key among `keys` whose hash is that of
// `presented`. Every key's hash is compared, each in constant time, so the
// time taken says nothing about how close a guess came.
std::optional<UploadKeyRecord> matchingKey(const std::vector<UploadKeyRecord> &keys, std::string_view presented);

} // namespace server
