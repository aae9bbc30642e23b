#pragma once

#include "AsioIncludes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// A block of addresses, "10.0.0.0/8" or "2001:db8::/32" (a bare address is
// the block of that address alone).
struct AddressBlock {
    net::ip::address network;
    int prefix = 0;

    bool contains(const net::ip::address &a) const;
};

bool inBlocks(const net::ip::address &a, const std::vector<AddressBlock> &blocks);

// "CIDR,CIDR,..."; nothing, with `why`, when an entry is not one.
std::optional<std::vector<AddressBlock>> parseAddressBlocks(std::string_view list, std::string &why);

// Who the client is. From a peer in `trustedProxies`, the right-most
// address of X-Forwarded-For (every field's values in order, comma
// separated) that is not itself a trusted proxy; from anyone else, the peer:
// a header anyone can send counts only when our own proxy wrote it.
net::ip::address forwardedClient(const net::ip::address &peer, std::string_view forwardedFor,
                                 const std::vector<AddressBlock> &trustedProxies);

// Whether /metrics is shown: to loopback peers and peers in `allowed`. The
// peer is the socket's; `client` is who a trusted proxy says it forwards
// for (forwardedClient, or the client a PROXY header names), the peer
// itself otherwise. Both must be allowed, so a proxy on this machine does
// not hand /metrics to everyone it forwards for.
bool metricsAllowed(const net::ip::address &peer, const net::ip::address &client,
                    const std::vector<AddressBlock> &allowed);

// The key per-client limits count under: the IPv4 address, or the /64 of an
// IPv6 address (one subscriber commonly holds a whole /64).
std::string clientGroup(const net::ip::address &a);

} // namespace server
