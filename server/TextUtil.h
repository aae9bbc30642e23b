#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Small text helpers for headers, queries and HTML, without locale effects.
namespace server {

std::string_view trim(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// `type/sub; a=1; b="x;y"` gives {("type/sub",""), ("a","1"), ("b","x;y")}:
// the first entry is the value itself, then its parameters, quotes removed.
// A parameter without "=" keeps an empty value.
std::vector<std::pair<std::string, std::string>> splitHeaderParameters(std::string_view value);

// A decimal number of at most 19 digits, nothing else around it.
std::optional<std::uint64_t> parseUnsigned(std::string_view s);

// The value of `key` in a query string `a=1&b=2` (percent-decoded), if any.
std::optional<std::string> queryValue(std::string_view query, std::string_view key);
std::string percentDecode(std::string_view s);
// Encodes everything but unreserved characters, for query values.
std::string percentEncode(std::string_view s);
std::string htmlEscape(std::string_view s);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back; nothing for other forms.
std::string httpDate(std::int64_t unixSeconds);
std::optional<std::int64_t> parseHttpDate(std::string_view s);

} // namespace server
