/*
 * Makes resumable-upload ids from 16 random bytes and checks their hex form. Short secrets are
 * sealed by XOR with a 64-byte HMAC-SHA-512 pad keyed by the id, so opening a secret needs the
 * same id that sealed it.
 */
#include "ResumableId.h"

#include "VideoId.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace server {

namespace {

constexpr std::size_t kIdBytes = 16;
constexpr char kHex[] = "0123456789abcdef";

// Writes two lower-case hex digits per byte, high nibble first: 0xa5 gives "a5".
std::string hex(const unsigned char *data, std::size_t n)
{
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0xf];
    }
    return out;
}

// Accepts lower-case digits only, so an id with upper-case hex digits is not valid.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A pad for one secret, drawn from the id: HMAC-SHA-512 keyed with it.
std::array<unsigned char, 64> padOf(std::string_view id)
{
    static constexpr char kPurpose[] = "vidlark resumable upload: deletion token";
    std::array<unsigned char, 64> pad {};
    unsigned int n = 0;
    // The id is the HMAC key and the fixed purpose text is the message. Any failure, or a length
    // other than 64, throws rather than sealing with a zero pad.
    if (!HMAC(EVP_sha512(), id.data(), int(id.size()), reinterpret_cast<const unsigned char *>(kPurpose),
              sizeof kPurpose - 1, pad.data(), &n)
        || n != pad.size())
        throw std::runtime_error("cannot seal a secret: HMAC-SHA-512 failed");
    return pad;
}

} // namespace

std::string newResumableId()
{
    std::array<unsigned char, kIdBytes> bytes {};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw std::runtime_error("the random generator failed");
    return hex(bytes.data(), bytes.size());
}

bool isValidResumableId(std::string_view id)
{
    if (id.size() != 2 * kIdBytes)
        return false;
    for (char c : id) {
        if (hexDigit(c) < 0)
            return false;
    }
    return true;
}

std::string resumableIdHash(std::string_view id) { return tokenHash(id); }

std::string sealSecret(std::string_view secret, std::string_view id)
{
    // Each secret byte is XORed with the pad byte at its position, so the pad limits secrets to 64
    // bytes; a 43-byte secret seals to 86 hex digits.
    const auto pad = padOf(id);
    if (secret.size() > pad.size())
        throw std::invalid_argument("secret too long to seal");
    std::string mixed(secret);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = char(static_cast<unsigned char>(mixed[i]) ^ pad[i]);
    return hex(reinterpret_cast<const unsigned char *>(mixed.data()), mixed.size());
}

std::optional<std::string> openSecret(std::string_view sealed, std::string_view id)
{
    const auto pad = padOf(id);
    // An odd length, or more than 128 hex digits, cannot come from sealSecret. Each pair is
    // decoded and XORed with the same pad byte, which undoes the seal.
    if (sealed.size() % 2 != 0 || sealed.size() / 2 > pad.size())
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < sealed.size(); i += 2) {
        const int hi = hexDigit(sealed[i]), lo = hexDigit(sealed[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char((hi << 4 | lo) ^ pad[i / 2]);
    }
    return out;
}

} // namespace server
