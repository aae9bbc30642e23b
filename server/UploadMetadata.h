#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// "Upload-Metadata: name base64,name base64,...": each value decoded (a
// name may also come without a value). Nothing when the header is not of
// that form: an empty or repeated name, a value that is not base64.
std::optional<std::map<std::string, std::string>> parseUploadMetadata(std::string_view header);

// Standard base64 with its padding; nothing for anything else.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace server
