/*
 * Parses the Upload-Metadata header. Each comma-separated pair is split at its first space into a
 * name and a base64 value, which base64Decode turns into bytes, and the results go into a map that
 * refuses repeated names.
 */
#include "UploadMetadata.h"

#include "TextUtil.h"

namespace server {

namespace {

int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool validName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        // Blanks and commas separate values and pairs, so neither may sit in a name. Control bytes
        // and DEL are refused too.
        if (c <= ' ' || c == ',' || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> base64Decode(std::string_view text)
{
    // Empty text passes this check and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only in the last group: "xy==" gives 2 and "xyz=" gives 1. An "="
        // anywhere else reaches base64Digit and fails.
        const int pads = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        unsigned bits = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded positions add zero bits, so with one pad the 24 bits yield two bytes, and
            // with two pads one byte.
            const int d = k >= 4 - std::size_t(pads) ? 0 : base64Digit(text[i + k]);
            if (d < 0)
                return std::nullopt;
            bits = bits << 6 | unsigned(d);
        }
        out += char(bits >> 16);
        if (pads < 2)
            out += char(bits >> 8 & 0xff);
        if (pads < 1)
            out += char(bits & 0xff);
    }
    return out;
}

std::optional<std::map<std::string, std::string>> parseUploadMetadata(std::string_view header)
{
    std::map<std::string, std::string> out;
    header = trim(header);
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        const std::string_view pair = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t space = pair.find(' ');
        const std::string_view name = pair.substr(0, space);
        // A name without a space gets an empty value. Otherwise the value part is trimmed before
        // decoding.
        const auto value = space == std::string_view::npos ? std::optional<std::string>(std::string())
                                                           : base64Decode(trim(pair.substr(space + 1)));
        if (!validName(name) || !value || !out.emplace(std::string(name), *value).second)
            return std::nullopt;
    }
    return out;
}

} // namespace server
