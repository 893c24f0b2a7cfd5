/*
 * Sorts a socket address or a numeric text into a kind of network, and decides from that kind
 * whether a connection may be opened. Socket addresses are first copied into their family's form
 * and texts are read by inet_pton; both then go through the same IPv4 and IPv6 classifiers. An
 * address that matches none of the special ranges counts as public.
 */
#include "net/address_class.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

namespace vantrel::net {

namespace {

bool in_prefix(std::uint32_t address, std::uint32_t network, unsigned length)
{
    // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined.
    std::uint32_t const mask = length == 0 ? 0 : ~std::uint32_t(0) << (32 - length);
    return (address & mask) == network;
}

AddressClass classify_v4(in_addr const& address)
{
    // The ranges below are written in host byte order, while the socket structure holds network
    // order.
    std::uint32_t const host = ntohl(address.s_addr);
    struct Range {
        std::uint32_t network;
        unsigned length;
        AddressClass kind;
    };
    // The ranges do not overlap, so their order does not affect the result.
    static constexpr Range ranges[] = {
        { 0x00000000, 8, AddressClass::Unspecified },
        { 0x7f000000, 8, AddressClass::Loopback },
        { 0x0a000000, 8, AddressClass::Private },
        { 0xac100000, 12, AddressClass::Private },
        { 0xc0a80000, 16, AddressClass::Private },
        { 0xa9fe0000, 16, AddressClass::LinkLocal },
        { 0x64400000, 10, AddressClass::SharedAddressSpace },
        { 0xe0000000, 4, AddressClass::Multicast },
    };
    for (auto const& range : ranges)
        if (in_prefix(host, range.network, range.length))
            return range.kind;
    return AddressClass::Public;
}

// A copy of the address in its family's form, when it is of that family and long enough.
template<typename Form>
std::optional<Form> as(sockaddr const* address, socklen_t length, sa_family_t family)
{
    // The length is checked before the family is read, so a short address is never read past its
    // end.
    if (!address || length < static_cast<socklen_t>(sizeof(Form)) || address->sa_family != family)
        return std::nullopt;
    Form form;
    // Copying the bytes avoids reading them through a pointer of another type or alignment.
    std::memcpy(&form, address, sizeof form);
    return form;
}

AddressClass classify_v6(in6_addr const& address)
{
    auto const* bytes = address.s6_addr;
    if (IN6_IS_ADDR_UNSPECIFIED(&address))
        return AddressClass::Unspecified;
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return AddressClass::Loopback;
    if (IN6_IS_ADDR_V4MAPPED(&address))
        return AddressClass::Ipv4Mapped;
    // fc00::/7: the mask drops the lowest bit, so both 0xfc and 0xfd match.
    if ((bytes[0] & 0xfe) == 0xfc)
        return AddressClass::UniqueLocal;
    // fe80::/10: the second byte may run from 0x80 to 0xbf.
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80)
        return AddressClass::LinkLocal;
    if (bytes[0] == 0xff)
        return AddressClass::Multicast;
    return AddressClass::Public;
}

}

AddressClass classify_address(sockaddr const* address, socklen_t length)
{
    if (auto v4 = as<sockaddr_in>(address, length, AF_INET))
        return classify_v4(v4->sin_addr);
    if (auto v6 = as<sockaddr_in6>(address, length, AF_INET6))
        return classify_v6(v6->sin6_addr);
    return AddressClass::NotInternet;
}

std::optional<AddressClass> classify_address_text(std::string_view text)
{
    std::string const address(text);
    in_addr v4 {};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return classify_v4(v4);
    in6_addr v6 {};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return classify_v6(v6);
    return std::nullopt;
}

bool may_connect(AddressClass kind, LoopbackAccess loopback)
{
    // Lists what is allowed, so a class added later is refused until it is named here.
    return kind == AddressClass::Public || (kind == AddressClass::Loopback && loopback == LoopbackAccess::Allowed);
}

std::string_view address_class_name(AddressClass kind)
{
    switch (kind) {
    case AddressClass::Public:
        return "public";
    case AddressClass::Unspecified:
        return "unspecified";
    case AddressClass::Loopback:
        return "loopback";
    case AddressClass::Private:
        return "private";
    case AddressClass::LinkLocal:
        return "link-local";
    case AddressClass::SharedAddressSpace:
        return "shared (carrier-grade NAT)";
    case AddressClass::UniqueLocal:
        return "unique-local";
    case AddressClass::Multicast:
        return "multicast";
    case AddressClass::Ipv4Mapped:
        return "IPv4-mapped";
    case AddressClass::NotInternet:
        break;
    }
    return "not an internet";
}

std::string address_text(sockaddr const* address, socklen_t length)
{
    // Stays empty, and is returned so, when the address is neither IPv4 nor IPv6 or is too short.
    char text[INET6_ADDRSTRLEN] = "";
    if (auto v4 = as<sockaddr_in>(address, length, AF_INET))
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    else if (auto v6 = as<sockaddr_in6>(address, length, AF_INET6))
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return text;
}

}
