#include "ClientAddress.h"

#include "TextUtil.h"

#include <array>

namespace server {

namespace {

// An IPv4 address inside IPv6 (::ffff:a.b.c.d) is the IPv4 client.
net::ip::address plain(const net::ip::address &a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a;
}

std::optional<net::ip::address> parseAddress(std::string_view text)
{
    boost::system::error_code ec;
    // The text is trimmed first, and any parse error gives nullopt.
    const auto a = net::ip::make_address(std::string(trim(text)), ec);
    if (ec)
        return std::nullopt;
    return plain(a);
}

template <std::size_t N>
bool samePrefix(const std::array<unsigned char, N> &a, const std::array<unsigned char, N> &b, int prefix)
{
    // Bits are compared most significant first. Example: prefix 12 compares all of byte 0 and the
    // top four bits of byte 1. Prefix 0 matches everything.
    for (int bit = 0; bit < prefix; ++bit) {
        const unsigned mask = 0x80u >> (bit % 8);
        if ((a[std::size_t(bit / 8)] & mask) != (b[std::size_t(bit / 8)] & mask))
            return false;
    }
    return true;
}

} // namespace

bool AddressBlock::contains(const net::ip::address &candidate) const
{
    const net::ip::address a = plain(candidate);
    // After unmapping, the families must match, so an IPv4 block never contains a native IPv6
    // address.
    if (a.is_v4() && network.is_v4())
        return samePrefix(a.to_v4().to_bytes(), network.to_v4().to_bytes(), prefix);
    if (a.is_v6() && network.is_v6())
        return samePrefix(a.to_v6().to_bytes(), network.to_v6().to_bytes(), prefix);
    return false;
}

bool inBlocks(const net::ip::address &a, const std::vector<AddressBlock> &blocks)
{
    for (const AddressBlock &b : blocks) {
        if (b.contains(a))
            return true;
    }
    return false;
}

std::optional<std::vector<AddressBlock>> parseAddressBlocks(std::string_view list, std::string &why)
{
    std::vector<AddressBlock> out;
    // A trailing comma ends the list, but an empty entry between commas fails to parse and rejects
    // the whole list.
    for (std::string_view rest = list; !trim(rest).empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t slash = entry.find('/');
        const auto address = parseAddress(entry.substr(0, slash));
        // Without a slash, the entry is a single host, using the family's full prefix of 32 or 128
        // bits.
        const int most = address && address->is_v4() ? 32 : 128;
        const auto prefix = slash == std::string_view::npos ? std::optional<std::uint64_t>(most)
                                                            : parseUnsigned(entry.substr(slash + 1));
        if (!address || !prefix || *prefix > std::uint64_t(most)) {
            why = "\"" + std::string(entry) + "\" is not an address or an address block such as 10.0.0.0/8";
            return std::nullopt;
        }
        out.push_back({*address, int(*prefix)});
    }
    return out;
}

net::ip::address forwardedClient(const net::ip::address &peer, std::string_view forwardedFor,
                                 const std::vector<AddressBlock> &trustedProxies)
{
    const auto trusted = [&](const net::ip::address &a) { return inBlocks(a, trustedProxies); };
    net::ip::address client = plain(peer);
    // A peer outside the trusted proxies is the client, and its header is ignored.
    if (!trusted(client))
        return client;
    // Right to left: each trusted hop tells who came to it.
    while (!forwardedFor.empty()) {
        // The rightmost entry was added by the hop closest to us.
        const std::size_t comma = forwardedFor.rfind(',');
        const std::string_view entry = comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
        forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
        const auto a = parseAddress(entry);
        if (!a)
            break; // not written by a proxy of ours: the last trusted hop is all we know
        client = *a;
        // The first untrusted address, read from the right, is the client. If every entry is
        // trusted, the leftmost one is.
        if (!trusted(client))
            break;
    }
    return client;
}

bool metricsAllowed(const net::ip::address &peer, const net::ip::address &client,
                    const std::vector<AddressBlock> &allowed)
{
    const auto ok = [&](const net::ip::address &a) {
        // Both the peer and the forwarded client must be loopback or in the allowed blocks, and an
        // unspecified address is refused.
        return !a.is_unspecified() && (plain(a).is_loopback() || inBlocks(a, allowed));
    };
    return ok(peer) && ok(client);
}

std::string clientGroup(const net::ip::address &candidate)
{
    const net::ip::address a = plain(candidate);
    if (a.is_v4())
        return a.to_string();
    // IPv6 clients are grouped by their /64. Example: 2001:db8:1:2:3:4:5:6 gives
    // "2001:db8:1:2::/64".
    auto bytes = a.to_v6().to_bytes();
    for (std::size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = 0;
    return net::ip::address_v6(bytes).to_string() + "/64";
}

} // namespace server
