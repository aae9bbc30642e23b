/*
 * Decides and reports who may upload. The access setting is parsed from text, and hosts count as
 * loopback by name or by parsed address. The default access combines the listen host with the host
 * taken from the public URL, and the start-up text describes the chosen access and any per-key
 * quota.
 */
#include "UploadAccess.h"

#include "AsioIncludes.h"
#include "TextUtil.h"

namespace server {

std::optional<UploadAccess> parseUploadAccess(std::string_view text)
{
    if (text == "open")
        return UploadAccess::Open;
    if (text == "keys")
        return UploadAccess::Keys;
    return std::nullopt;
}

bool isLoopbackHost(std::string_view host)
{
    // Brackets around an IPv6 literal, as in "[::1]", are dropped before parsing.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (equalsIgnoreCase(host, "localhost"))
        return true;
    boost::system::error_code ec;
    const net::ip::address a = net::ip::make_address(std::string(host), ec);
    if (ec)
        return false;
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).is_loopback();
    return a.is_loopback();
}

std::string hostOfUrl(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

UploadAccess defaultUploadAccess(std::string_view listenHost, std::string_view publicUrl)
{
    // A public URL without "://" yields an empty host, which fails to parse and so leads to Keys.
    const bool localLinks = publicUrl.empty() || isLoopbackHost(hostOfUrl(publicUrl));
    return isLoopbackHost(listenHost) && localLinks ? UploadAccess::Open : UploadAccess::Keys;
}

std::string uploadAccessText(UploadAccess access, bool chosenByDefault, std::uint64_t keyQuotaMbPerDay)
{
    if (access == UploadAccess::Open)
        return chosenByDefault ? "uploads: open (loopback only)" : "uploads: open to every client (uploads = open)";
    std::string text = "uploads: need a key";
    // A quota of 0 adds nothing to the line.
    if (keyQuotaMbPerDay > 0)
        text += ", each key at most " + std::to_string(keyQuotaMbPerDay) + " MiB in any 24 hours";
    return text;
}

} // namespace server
