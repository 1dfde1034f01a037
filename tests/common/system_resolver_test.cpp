#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QList>

#include "common/system_resolver.h"

namespace sondrel {
namespace {

TEST(PreferredAddressTest, TheFirstIpv4AddressWinsElseTheFirstIpv6One) {
    // Answers in the order the system sorted them: an IPv6 address may come first.
    const QList<LookupAnswer> both{{AF_INET6, "2001:db8::7"},
                                   {AF_INET, "192.0.2.7"},
                                   {AF_INET6, "2001:db8::8"},
                                   {AF_INET, "192.0.2.8"}};
    EXPECT_EQ(PreferredAddress(both), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(PreferredAddress({{AF_INET6, "2001:db8::7"}, {AF_INET6, "fe80::7%lo"}}),
              QStringLiteral("2001:db8::7"));
    EXPECT_EQ(PreferredAddress({{AF_INET6, ""}, {AF_INET6, "2001:db8::8"}}),
              QStringLiteral("2001:db8::8"));  // an answer without text is passed over
    EXPECT_EQ(PreferredAddress({}), QString());
}

// Numeric texts only: they never reach a name service, so nothing leaves the machine.
TEST(SystemResolverTest, NumericAddressesResolveToTheirCanonicalText) {
    SystemResolver resolver;
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("::1")), QStringLiteral("::1"));
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("0:0:0:0:0:0:0:1")), QStringLiteral("::1"));
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("FD77:2::0010")),
              QStringLiteral("fd77:2::10"));
    // A scoped address keeps its interface.
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("fe80::1%lo")),
              QStringLiteral("fe80::1%lo"));
    // A text with a colon that is no IPv6 address is not looked up as a name.
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("fd77::zz")), QString());
    EXPECT_EQ(resolver.hostNameToAddress(QStringLiteral("www.example.test:80")), QString());
    EXPECT_EQ(resolver.hostNameToAddress(QString()), QString());
}

}  // namespace
}  // namespace sondrel
