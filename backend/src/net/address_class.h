#pragma once

// What kind of address a connection is about to be opened to. Fetches made on the page's
// behalf reach public unicast addresses only: everything that leads to this machine, its local
// networks or a cloud host's internal services (the metadata service at 169.254.169.254) is
// refused when the socket is opened, whatever name led there.

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

enum class AddressClass {
    Public,
    Unspecified,
    Loopback,
    Private,
    LinkLocal,
    // 100.64.0.0/10, the carrier-grade NAT range.
    SharedAddressSpace,
    UniqueLocal,
    Multicast,
    // ::ffff:a.b.c.d: an IPv4 address in IPv6 form, never what a public name resolves to.
    Ipv4Mapped,
    // Not an internet address at all.
    NotInternet,
};

enum class LoopbackAccess {
    Refused,
    // Only the test executable, for its servers on 127.0.0.1.
    Allowed,
};

// `length` is the address's size as the socket call would take it.
AddressClass classify_address(sockaddr const* address, socklen_t length);
// A numeric IPv4 (dotted) or IPv6 address; none for any other text.
std::optional<AddressClass> classify_address_text(std::string_view text);

bool may_connect(AddressClass kind, LoopbackAccess loopback);

// "loopback", "private", ...: for the refusal text.
std::string_view address_class_name(AddressClass kind);

// The numeric form of the address, as inet_ntop writes it.
std::string address_text(sockaddr const* address, socklen_t length);

}
