#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The service's HTML pages in English, Spanish and Portuguese, and the
// stylesheet and script they load (inline code is refused by the pages'
// content security policy).
namespace server {

enum class Lang { En, Es, Pt };

// "en", "es" or "pt"; anything else (or nothing) is English.
Lang langFromCode(std::string_view code);
const char *langCode(Lang lang);

struct VideoView {
    std::string id;
    std::string publicUrl; // no trailing slash
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
    std::uint64_t bytes = 0;
    std::int64_t createdUnix = 0;
    bool hasPoster = false;
};

struct ServiceLimits {
    std::uint64_t maxUploadMb = 0;
    int expireDays = 0;
    int maxUploadsPerClient = 0;
};

std::string videoPage(const VideoView &v, Lang lang);
// The bare player that other sites may frame.
std::string embedPage(const VideoView &v);
std::string faqPage(const ServiceLimits &limits, Lang lang);
std::string deleteConfirmPage(const VideoView &v, std::string_view token, Lang lang);
std::string deletedPage(Lang lang);

const std::string &stylesheet();
const std::string &script();

// Content-Security-Policy of the pages: the player page may be framed.
std::string pagePolicy(bool framable);

// "1:05", "1:02:03"; "12.5 MB" with the language's decimal mark.
std::string formatDuration(std::int64_t ms);
std::string formatBytes(std::uint64_t bytes, Lang lang);

} // namespace server
