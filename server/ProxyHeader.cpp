/*
 * Recognises a PROXY protocol header at the start of a connection's bytes, in the text form
 * (version 1) or the binary form (version 2). parse picks the form from the leading bytes and
 * answers one of four ways. It gives NeedMore while the bytes could still begin a header and
 * NotProxy when they cannot. It gives Invalid for a malformed or oversized header, and Parsed with
 * the header's length and, where given, the client's source address. After NeedMore the caller
 * calls again with more bytes; after Parsed it skips `length` bytes.
 */
#include "ProxyHeader.h"

#include <cstring>

namespace server {

namespace {

constexpr std::string_view kV1Prefix = "PROXY ";
// Version 1 headers are at most this long, CRLF included (the PROXY protocol's own bound).
constexpr std::size_t kV1MaxBytes = 107;
// The length is given explicitly because the signature holds a NUL byte, where a plain literal
// would end.
constexpr std::string_view kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr unsigned char kV2Local = 0x20;
constexpr unsigned char kV2Proxy = 0x21;
constexpr unsigned char kV2Tcp4 = 0x11;
constexpr unsigned char kV2Tcp6 = 0x21;

// True when `bytes` and `prefix` agree as far as both go.
bool agrees(std::string_view bytes, std::string_view prefix)
{
    // Lets a short read such as "PRO" still count as a possible header instead of NotProxy.
    const std::size_t n = std::min(bytes.size(), prefix.size());
    return bytes.substr(0, n) == prefix.substr(0, n);
}

ProxyHeader result(ProxyHeader::Kind kind, std::size_t length = 0)
{
    ProxyHeader h;
    h.kind = kind;
    h.length = length;
    return h;
}

// "PROXY TCP4 SRC DST SPORT DPORT\r\n", or "PROXY UNKNOWN ...\r\n".
ProxyHeader parseV1(std::string_view bytes)
{
    const std::size_t end = bytes.find("\r\n");
    // With no CRLF yet, the parser keeps waiting until 107 bytes have arrived; past that, no valid
    // header can follow.
    if (end == std::string_view::npos)
        return result(bytes.size() >= kV1MaxBytes ? ProxyHeader::Kind::Invalid : ProxyHeader::Kind::NeedMore);
    if (end + 2 > kV1MaxBytes)
        return result(ProxyHeader::Kind::Invalid);
    ProxyHeader h = result(ProxyHeader::Kind::Parsed, end + 2);
    // `rest` runs from after "PROXY " to before the CRLF. Only the family and source address are
    // read; the destination and ports are not checked.
    std::string_view rest = bytes.substr(kV1Prefix.size(), end - kV1Prefix.size());
    const std::size_t space = rest.find(' ');
    const std::string_view family = rest.substr(0, space);
    // UNKNOWN is Parsed with no source, whatever follows it.
    if (family == "UNKNOWN")
        return h;
    if ((family != "TCP4" && family != "TCP6") || space == std::string_view::npos)
        return result(ProxyHeader::Kind::Invalid);
    rest = rest.substr(space + 1);
    boost::system::error_code ec;
    const auto source = net::ip::make_address(std::string(rest.substr(0, rest.find(' '))), ec);
    // The address must match its family, so TCP4 with an IPv6 address is Invalid.
    if (ec || source.is_v4() != (family == "TCP4"))
        return result(ProxyHeader::Kind::Invalid);
    h.source = source;
    return h;
}

ProxyHeader parseV2(std::string_view bytes)
{
    constexpr std::size_t kFixed = 16;
    if (bytes.size() < kFixed)
        return result(ProxyHeader::Kind::NeedMore);
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Bytes 14 and 15 hold the address block's length, big-endian. Example: 0x00 0x0C gives 12,
    // making the whole header 28 bytes.
    const std::size_t length = kFixed + (std::size_t(u8(14)) << 8 | u8(15));
    // The length and command are checked before waiting for the rest, so an oversized header is
    // refused at once.
    if (length > ProxyHeader::kMaxBytes || (u8(12) != kV2Local && u8(12) != kV2Proxy))
        return result(ProxyHeader::Kind::Invalid);
    if (bytes.size() < length)
        return result(ProxyHeader::Kind::NeedMore);
    ProxyHeader h = result(ProxyHeader::Kind::Parsed, length);
    if (u8(12) == kV2Local)
        return h;
    // The source address opens the address block. It is read only when the block is long enough
    // for both addresses and both ports: 12 bytes for IPv4, 36 for IPv6. Other families are Parsed
    // without a source.
    if (u8(13) == kV2Tcp4 && length >= kFixed + 12) {
        net::ip::address_v4::bytes_type a;
        std::memcpy(a.data(), bytes.data() + kFixed, a.size());
        h.source = net::ip::address_v4(a);
    } else if (u8(13) == kV2Tcp6 && length >= kFixed + 36) {
        net::ip::address_v6::bytes_type a;
        std::memcpy(a.data(), bytes.data() + kFixed, a.size());
        h.source = net::ip::address_v6(a);
    }
    return h;
}

} // namespace

ProxyHeader ProxyHeader::parse(std::string_view bytes)
{
    if (bytes.empty())
        return result(Kind::NeedMore);
    // A buffer that agrees with the prefix but is shorter than it needs more bytes before either
    // form's parser may index into it.
    if (agrees(bytes, kV1Prefix))
        return bytes.size() < kV1Prefix.size() ? result(Kind::NeedMore) : parseV1(bytes);
    if (agrees(bytes, kV2Signature))
        return bytes.size() < kV2Signature.size() ? result(Kind::NeedMore) : parseV2(bytes);
    return result(Kind::NotProxy);
}

} // namespace server
