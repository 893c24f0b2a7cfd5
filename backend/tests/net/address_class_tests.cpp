// Which addresses a page fetch may open a socket to, by the address and by what names resolve to.

#include "net/address_class.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <memory>

namespace vantrel::testing {
using net::AddressClass;
using net::LoopbackAccess;
namespace {

TEST(AddressClass, NumericAddressesByClass)
{
    struct Case {
        char const* address;
        AddressClass kind;
    };
    Case const cases[] = {
        { "93.184.215.14", AddressClass::Public },
        { "8.8.8.8", AddressClass::Public },
        { "0.0.0.0", AddressClass::Unspecified },
        { "0.1.2.3", AddressClass::Unspecified },
        { "127.0.0.1", AddressClass::Loopback },
        { "127.255.255.254", AddressClass::Loopback },
        { "10.0.0.1", AddressClass::Private },
        { "172.16.0.1", AddressClass::Private },
        { "172.31.255.255", AddressClass::Private },
        { "172.15.255.255", AddressClass::Public },
        { "172.32.0.1", AddressClass::Public },
        { "192.168.1.1", AddressClass::Private },
        { "169.254.169.254", AddressClass::LinkLocal },
        { "100.64.0.1", AddressClass::SharedAddressSpace },
        { "100.127.255.255", AddressClass::SharedAddressSpace },
        { "100.63.255.255", AddressClass::Public },
        { "100.128.0.0", AddressClass::Public },
        { "224.0.0.1", AddressClass::Multicast },
        { "239.255.255.250", AddressClass::Multicast },
        { "2606:4700::1111", AddressClass::Public },
        { "::", AddressClass::Unspecified },
        { "::1", AddressClass::Loopback },
        { "fc00::1", AddressClass::UniqueLocal },
        { "fd12:3456::1", AddressClass::UniqueLocal },
        { "fe80::1", AddressClass::LinkLocal },
        { "febf::1", AddressClass::LinkLocal },
        { "fec0::1", AddressClass::Public },
        { "ff02::1", AddressClass::Multicast },
        { "::ffff:127.0.0.1", AddressClass::Ipv4Mapped },
        { "::ffff:169.254.169.254", AddressClass::Ipv4Mapped },
        { "::ffff:8.8.8.8", AddressClass::Ipv4Mapped },
    };
    for (auto const& test : cases) {
        auto kind = net::classify_address_text(test.address);
        ASSERT_TRUE(kind) << test.address;
        EXPECT_EQ(*kind, test.kind) << test.address;
    }
    EXPECT_FALSE(net::classify_address_text("localhost"));
    EXPECT_FALSE(net::classify_address_text("2130706433"));
}

// The forms a URL's host may take all end as one address once resolved: the check at the
// socket sees that address, whatever was written.
TEST(AddressClass, NamesAndNumericFormsClassifiedAsTheyResolve)
{
    struct Case {
        char const* name;
        AddressClass kind;
    };
    Case const cases[] = {
        { "localhost", AddressClass::Loopback },
        { "2130706433", AddressClass::Loopback },
        { "0x7f.1", AddressClass::Loopback },
        { "0177.0.0.1", AddressClass::Loopback },
        { "2852039166", AddressClass::LinkLocal },
        { "::ffff:7f00:1", AddressClass::Ipv4Mapped },
    };
    for (auto const& test : cases) {
        addrinfo* found = nullptr;
        ASSERT_EQ(getaddrinfo(test.name, "80", nullptr, &found), 0) << test.name;
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
        for (auto* entry = found; entry; entry = entry->ai_next)
            EXPECT_EQ(net::classify_address(entry->ai_addr, entry->ai_addrlen), test.kind)
                << test.name << " as " << net::address_text(entry->ai_addr, entry->ai_addrlen);
    }
}

TEST(AddressClass, OnlyPublicAddressesAndLoopbackForTheTestBuildMayBeReached)
{
    for (auto kind : { AddressClass::Unspecified, AddressClass::Private, AddressClass::LinkLocal, AddressClass::SharedAddressSpace,
             AddressClass::UniqueLocal, AddressClass::Multicast, AddressClass::Ipv4Mapped, AddressClass::NotInternet }) {
        EXPECT_FALSE(net::may_connect(kind, LoopbackAccess::Refused)) << net::address_class_name(kind);
        EXPECT_FALSE(net::may_connect(kind, LoopbackAccess::Allowed)) << net::address_class_name(kind);
    }
    EXPECT_TRUE(net::may_connect(AddressClass::Public, LoopbackAccess::Refused));
    EXPECT_FALSE(net::may_connect(AddressClass::Loopback, LoopbackAccess::Refused));
    EXPECT_TRUE(net::may_connect(AddressClass::Loopback, LoopbackAccess::Allowed));
}

}
}
