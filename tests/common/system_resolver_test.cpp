#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

#include <QList>

#include "common/system_resolver.h"

namespace sondrel {
namespace {

// A name service played by a table: what each family's look-up gives, and who was asked.
struct ScriptedLookUp {
    FamilyLookup ipv4;
    FamilyLookup ipv6;
    QList<int> asked;
    QString resolve() {
        return ResolveIpv4ThenIpv6([this](int family) {
            asked.append(family);
            return family == AF_INET ? ipv4 : ipv6;
        });
    }
};

TEST(ResolveIpv4ThenIpv6Test, TheIpv4AddressWinsAndIpv6IsAskedOnlyWhenThereIsNone) {
    ScriptedLookUp both{{0, "192.0.2.7"}, {0, "2001:db8::7"}, {}};
    EXPECT_EQ(both.resolve(), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(both.asked, QList<int>{AF_INET});

    // A name with only an IPv6 address: the IPv4 look-up says so in one of several ways.
    for (const int noIpv4 : {EAI_NONAME, EAI_NODATA, EAI_ADDRFAMILY, 0}) {
        ScriptedLookUp v6only{{noIpv4, ""}, {0, "2001:db8::7"}, {}};
        EXPECT_EQ(v6only.resolve(), QStringLiteral("2001:db8::7")) << noIpv4;
        EXPECT_EQ(v6only.asked, (QList<int>{AF_INET, AF_INET6}));
    }

    ScriptedLookUp none{{EAI_NONAME, ""}, {EAI_NONAME, ""}, {}};
    EXPECT_EQ(none.resolve(), QString());

    // A failing name service is not asked a second time, which would only wait as long again.
    for (const int failure : {EAI_AGAIN, EAI_FAIL, EAI_MEMORY, EAI_SYSTEM}) {
        ScriptedLookUp down{{failure, ""}, {0, "2001:db8::7"}, {}};
        EXPECT_EQ(down.resolve(), QString()) << failure;
        EXPECT_EQ(down.asked, QList<int>{AF_INET});
    }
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
