/*
 * Makes random video IDs and delete tokens from the kernel's generator and encodes them as
 * unpadded base64url. Incoming IDs and tokens are checked by length and alphabet only. Tokens are
 * reduced to a hex SHA-256 with FFmpeg's hasher, and sameHash compares two such hashes.
 */
#include "VideoId.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/random.h>

namespace server {

namespace {

constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kIdChars = 22;
constexpr std::size_t kTokenChars = 43;

// getrandom may fill fewer bytes than asked, so the loop runs until all n are written. An
// interrupted call is retried and any other error throws, so a caller never gets a partly random
// buffer.
void randomBytes(unsigned char *out, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("the system's random generator failed: ") + std::strerror(errno));
        }
        done += std::size_t(got);
    }
}

// Exact length plus alphabet: 22 characters for an ID and 43 for a token, the sizes base64Url
// gives for 16 and 32 bytes.
bool allBase64Url(std::string_view s, std::size_t size)
{
    if (s.size() != size)
        return false;
    for (char c : s) {
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

struct AvShaDeleter {
    void operator()(AVSHA *s) const { av_free(s); }
};

} // namespace

std::string base64Url(const unsigned char *data, std::size_t size)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Each 3 bytes become 4 characters; a tail of 1 byte gives 2 characters and a tail of 2 bytes
    // gives 3, with no padding. For 16 bytes, 5 groups give 20 and the byte left over gives 2, so
    // 22. For 32 bytes, 10 groups and 2 left over give 40 + 3 = 43.
    for (; i + 3 <= size; i += 3) {
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (size - i == 1) {
        const unsigned v = unsigned(data[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
    } else if (size - i == 2) {
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
    }
    return out;
}

std::string newVideoId()
{
    unsigned char bytes[kIdBytes];
    randomBytes(bytes, sizeof bytes);
    return base64Url(bytes, sizeof bytes);
}

std::string newDeleteToken()
{
    unsigned char bytes[kTokenBytes];
    randomBytes(bytes, sizeof bytes);
    return base64Url(bytes, sizeof bytes);
}

bool isValidId(std::string_view id) { return allBase64Url(id, kIdChars); }
bool isValidToken(std::string_view token) { return allBase64Url(token, kTokenChars); }

std::string tokenHash(std::string_view token)
{
    std::unique_ptr<AVSHA, AvShaDeleter> sha(av_sha_alloc());
    if (!sha || av_sha_init(sha.get(), 256) < 0)
        throw std::runtime_error("SHA-256 is not available");
    av_sha_update(sha.get(), reinterpret_cast<const uint8_t *>(token.data()), token.size());
    // SHA-256 yields 32 bytes, so the hex text is always 64 characters.
    unsigned char digest[32];
    av_sha_final(sha.get(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool sameHash(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace server
