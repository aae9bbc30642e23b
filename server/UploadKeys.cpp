/*
 * Makes upload keys and checks operator key names and bearer credentials against ASCII character
 * sets. It also finds the stored key whose hash matches a presented one.
 */
#include "UploadKeys.h"

#include "TextUtil.h"
#include "VideoId.h"

namespace server {

namespace {

constexpr std::size_t kMaxKeyNameChars = 64;
// A bearer token is at most this long; ours are 43 characters, and a longer
// one is not hashed at all.
constexpr std::size_t kMaxCredentialChars = 512;

bool keyNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_'
        || c == '-';
}

// RFC 6750's token68 characters.
bool token68Char(char c) { return keyNameChar(c) || c == '~' || c == '+' || c == '/' || c == '='; }

} // namespace

std::string newUploadKey() { return newDeleteToken(); }

bool isValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxKeyNameChars)
        return false;
    for (char c : name) {
        if (!keyNameChar(c))
            return false;
    }
    return true;
}

std::optional<std::string> bearerCredentials(std::string_view authorization)
{
    const std::string_view value = trim(authorization);
    // The scheme ends at the first space and is compared without case, so "bearer   abc" gives
    // "abc" after trimming. A blank inside the credentials fails the character check.
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos || !equalsIgnoreCase(value.substr(0, space), "Bearer"))
        return std::nullopt;
    const std::string_view credentials = trim(value.substr(space + 1));
    // Longer credentials are refused here, before matchingKey would hash them.
    if (credentials.empty() || credentials.size() > kMaxCredentialChars)
        return std::nullopt;
    for (char c : credentials) {
        if (!token68Char(c))
            return std::nullopt;
    }
    return std::string(credentials);
}

std::optional<UploadKeyRecord> matchingKey(const std::vector<UploadKeyRecord> &keys, std::string_view presented)
{
    // The presented key is hashed once, then compared against every stored hash.
    const std::string hash = tokenHash(presented);
    std::optional<UploadKeyRecord> found;
    // There is no early exit, so every key is compared. If two unrevoked keys share the hash, the
    // later one is returned.
    for (const UploadKeyRecord &k : keys) {
        if (sameHash(hash, k.keyHash) && !k.revoked())
            found = k;
    }
    return found;
}

} // namespace server
