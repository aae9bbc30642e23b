/*
 * Small text helpers for HTTP handling: trimming, ASCII case-insensitive comparison, splitting a
 * header value into parameters, decimal and query-string parsing, percent coding, HTML escaping,
 * and HTTP dates in one fixed form. Case is folded only for ASCII letters.
 */
#include "TextUtil.h"

#include <cstdio>
#include <ctime>

namespace server {

namespace {
// ASCII only: bytes outside A-Z, UTF-8 ones included, pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Gives -1 for anything that is not a hex digit, so percentDecode leaves a malformed escape as it
// is.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::string_view trim(std::string_view s)
{
    // Strips only spaces and tabs; CR, LF and other bytes stay.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> splitHeaderParameters(std::string_view value)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string current;
    bool quoted = false;
    std::vector<std::string> pieces;
    // The first pass splits on semicolons outside quotes. Inside quotes, a backslash adds the next
    // character without itself. Quote marks are kept until the second pass.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == '"') {
            quoted = !quoted;
            current += c;
        } else if (c == ';' && !quoted) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    pieces.push_back(current);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = trim(pieces[i]);
        // The first piece is the value itself, kept even when empty, and paired with an empty
        // string.
        if (i == 0) {
            out.emplace_back(std::string(piece), std::string());
            continue;
        }
        if (piece.empty())
            continue;
        // A piece with no '=' gives the whole piece as key and an empty value. E.g. 'attachment;
        // filename="a;b.mp4"' yields (attachment, '') and (filename, a;b.mp4).
        const std::size_t eq = piece.find('=');
        std::string_view key = trim(piece.substr(0, eq));
        std::string_view val = eq == std::string_view::npos ? std::string_view() : trim(piece.substr(eq + 1));
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"')
            val = val.substr(1, val.size() - 2);
        std::string unquoted;
        // Any quote marks left inside the value are dropped, not only the surrounding pair.
        for (char c : val) {
            if (c != '"')
                unquoted += c;
        }
        out.emplace_back(std::string(key), unquoted);
    }
    return out;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view s)
{
    // At most nineteen digits: the largest, 9999999999999999999, is below 2^64, so the sum cannot
    // wrap. An empty string, a sign or any other character fails.
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + std::uint64_t(c - '0');
    }
    return v;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // The name is decoded before comparing, and the first matching pair wins. E.g. for
        // 'a&b=1', asking for a gives an empty string, while a key that is absent gives nullopt.
        if (percentDecode(pair.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // '+' becomes a space. A '%' not followed by two hex digits, such as a trailing '%4', is
        // copied literally.
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string percentEncode(std::string_view s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // Only unreserved characters stay as they are; every other byte becomes %XX with
        // upper-case digits. E.g. a space becomes %20 and '+' becomes %2B.
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string htmlEscape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        // Both quote kinds are escaped, so the result can also go inside a quoted attribute.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string httpDate(std::int64_t unixSeconds)
{
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm {};
    // Broken down in UTC. E.g. 0 gives 'Thu, 01 Jan 1970 00:00:00 GMT'.
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::int64_t> parseHttpDate(std::string_view s)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only the preferred form: "Sun, 06 Nov 1994 08:49:37 GMT".
    if (s.size() != 29 || s.substr(3, 2) != ", " || s.substr(25) != " GMT")
        return std::nullopt;
    // Fixed offsets: the day is at 5, the month name at 8, the year at 12, and the time parts at
    // 17, 20 and 23, with the separators checked below.
    const auto num = [&](std::size_t at, std::size_t n) { return parseUnsigned(s.substr(at, n)); };
    const auto day = num(5, 2), year = num(12, 4), hour = num(17, 2), minute = num(20, 2), second = num(23, 2);
    int month = -1;
    for (int m = 0; m < 12; ++m) {
        if (s.substr(8, 3) == months[m])
            month = m;
    }
    if (!day || !year || !hour || !minute || !second || month < 0 || s[7] != ' ' || s[11] != ' ' || s[16] != ' '
        || s[19] != ':' || s[22] != ':')
        return std::nullopt;
    std::tm tm {};
    tm.tm_mday = int(*day);
    tm.tm_mon = month;
    tm.tm_year = int(*year) - 1900;
    tm.tm_hour = int(*hour);
    tm.tm_min = int(*minute);
    tm.tm_sec = int(*second);
    // timegm reads the fields as UTC, the inverse of httpDate's gmtime_r.
    return std::int64_t(timegm(&tm));
}

} // namespace server
