/*
 * Checks the netlink side of IPv6 neighbour lookup. ParseNeighbourMessages turns a buffer of
 * route-netlink messages into a NeighbourDump (entries, done, error), but only for messages with
 * the sequence number it is given. NeighbourDumpRequest builds the dump request,
 * NeighbourTable::macOf answers lookups by address and zone, and ReadIpv6Neighbours asks the
 * running kernel. Most tests start from one captured datagram and patch single fields in a copy to
 * reach a given state or a damaged message. Offsets are byte positions from the start of that
 * datagram, and fields are written in host byte order, as netlink carries them.
 */
#include "scan/neighbour_table.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>

namespace sondrel {
namespace {

// One datagram of a dump of the IPv6 neighbour table, taken from the kernel (sequence 0x5CA6)
// in a namespace whose veth v0 (index 3) held: fd77:9::10 REACHABLE 02:00:00:00:00:10,
// fd77:9::11 STALE 02:00:00:00:00:11, fd77:9::12 FAILED, fd77:9::13 INCOMPLETE, fd77:9::14
// PERMANENT 02:00:00:00:00:14, fd77:9::15 PERMANENT 00:00:00:00:00:00; on v1 (index 2)
// fe80::16 FAILED; besides them the kernel's multicast entries (NOARP, 33:33:...) and
// fd77:9::1 on lo (NOARP, zeros). It ends with the dump's end message.
const char* const CapturedDump =
    "580000001c000200a65c0000fc7900000a000000030000004000000514000100ff0200000000000000000000"
    "000000160a00020033330000001600000800040000000000140003000e1b00009e0300009e03000000000000"
    "580000001c000200a65c0000fc7900000a000000020000004000000514000100ff0200000000000000000000"
    "000000160a00020033330000001600000800040000000000140003000e1b00009e0300009e03000000000000"
    "580000001c000200a65c0000fc7900000a000000010000004000000214000100fd7700090000000000000000"
    "000000010a0002000000000000000000080004000000000014000300d2190000620200006202000000000000"
    "580000001c000200a65c0000fc7900000a000000030000000200000114000100fd7700090000000000000000"
    "000000100a00020002000000001000000800040000000000140003009b0300009b0300009b03000001000000"
    "580000001c000200a65c0000fc7900000a000000030000000400000114000100fd7700090000000000000000"
    "000000110a0002000200000000110000080004000000000014000300091b0000990300009903000000000000"
    "4c0000001c000200a65c0000fc7900000a000000030000002000000114000100fd7700090000000000000000"
    "00000012080004000600000014000300061b0000960300006202000000000000580000001c000200a65c0000"
    "fc7900000a000000030000004000000514000100ff0200000000000000000000000000020a00020033330000"
    "000200000800040000000000140003004b1a0000db020000db02000000000000580000001c000200a65c0000"
    "fc7900000a000000020000004000000514000100ff0200000000000000000001ff9996790a0002003333ff99"
    "96790000080004000000000014000300061b00009603000096030000000000004c0000001c000200a65c0000"
    "fc7900000a000000030000000100000114000100fd7700090000000000000000000000130800040005000000"
    "14000300ef1700007f0000007f000000010000004c0000001c000200a65c0000fc7900000a00000002000000"
    "2000000114000100fe800000000000000000000000000016080004000300000014000300061b0000c8020000"
    "6202000000000000580000001c000200a65c0000fc7900000a000000030000008000000114000100fd770009"
    "0000000000000000000000140a00020002000000001400000800040000000000140003009803000098030000"
    "9803000000000000580000001c000200a65c0000fc7900000a000000030000008000000114000100fd770009"
    "0000000000000000000000150a00020000000000000000000800040000000000140003009603000096030000"
    "9603000000000000580000001c000200a65c0000fc7900000a000000020000004000000514000100ff020000"
    "0000000000000000000000020a0002003333000000020000080004000000000014000300a21a000032030000"
    "3203000000000000580000001c000200a65c0000fc7900000a000000030000004000000514000100ff020000"
    "0000000000000001ff0000120a0002003333ff0000120000080004000000000014000300061b000096030000"
    "9603000000000000580000001c000200a65c0000fc7900000a000000030000004000000514000100ff020000"
    "0000000000000001ff0000130a0002003333ff0000130000080004000000000014000300ef1700007f000000"
    "7f00000000000000580000001c000200a65c0000fc7900000a000000030000004000000514000100ff020000"
    "0000000000000001ffb328fa0a0002003333ffb328fa0000080004000000000014000300b21a000042030000"
    "42030000000000001400000003000200a65c0000fc79000000000000";

// The sequence number the captured messages carry; with any other value the parser treats the
// whole datagram as another dump's answer.
constexpr std::uint32_t CapturedSequence = 0x5CA6;

// Turns hex digit pairs into bytes, two characters per byte; the loop stops at the terminator and
// drops an odd trailing digit rather than reading past the end.
std::vector<std::uint8_t> Bytes(const char* hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes.push_back(std::uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// Parses IPv6 text into network-order bytes; if inet_pton refuses the text, the value-initialised
// result comes back unchanged.
in6_addr Ipv6(const char* text) {
    in6_addr address{};
    inet_pton(AF_INET6, text, &address);
    return address;
}

// Formats an address back to compressed text so entries can be compared with strings such as
// fd77:9::10; the buffer has room for the longest form.
std::string Text(const in6_addr& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return text;
}

// The message at `at` of the captured dump, its state set to `state`.
std::vector<std::uint8_t> WithState(std::vector<std::uint8_t> dump, std::size_t at,
                                    std::uint16_t state) {
    // The dump is taken by value, so each call patches a fresh copy. The state field lies after
    // the 16-byte netlink header, at its offset inside ndmsg, and is written as a native 16-bit
    // value.
    std::memcpy(dump.data() + at + sizeof(nlmsghdr) + offsetof(ndmsg, ndm_state), &state,
                sizeof state);
    return dump;
}

// Of the entries the dump's comment lists, only three survive. The FAILED and INCOMPLETE ones, the
// all-zero PERMANENT one, the entry on index 2 and the NOARP multicast and loopback ones give
// nothing. The end message sets done with no error, and entries keep the dump's order.
TEST(NeighbourTable, CapturedDumpGivesOnlyEntriesWithAKnownAddress) {
    NeighbourDump dump;
    ParseNeighbourMessages(Bytes(CapturedDump), CapturedSequence, dump);
    EXPECT_TRUE(dump.done);
    EXPECT_EQ(dump.error, 0);
    ASSERT_EQ(dump.entries.size(), 3u);
    const struct {
        const char* address;
        const char* mac;
    } expected[] = {{"fd77:9::10", "02-00-00-00-00-10"},
                    {"fd77:9::11", "02-00-00-00-00-11"},
                    {"fd77:9::14", "02-00-00-00-00-14"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(dump.entries[i].address), expected[i].address);
        // The hardware address comes out as dash-separated pairs, not as raw bytes.
        EXPECT_EQ(dump.entries[i].mac, expected[i].mac);
        EXPECT_EQ(dump.entries[i].interfaceIndex, 3);
    }
}

TEST(NeighbourTable, DelayAndProbeGiveTheAddressIncompleteAndNoArpDoNot) {
    const std::vector<std::uint8_t> captured = Bytes(CapturedDump);
    // The test's byte offset of the start of that entry's message in the capture.
    const std::size_t reachable = 264;  // the message of fd77:9::10
    // DELAY and PROBE still count as having an address, and NOARP together with REACHABLE keeps
    // the entry, so each of these leaves three entries.
    for (const std::uint16_t state : {NUD_DELAY, NUD_PROBE, NUD_REACHABLE | NUD_NOARP}) {
        NeighbourDump dump;
        ParseNeighbourMessages(WithState(captured, reachable, state), CapturedSequence, dump);
        EXPECT_EQ(dump.entries.size(), 3u) << state;
    }
    // Each of these states drops the patched entry, which leaves the STALE fd77:9::11 first of the
    // two that remain.
    for (const std::uint16_t state : {NUD_INCOMPLETE, NUD_FAILED, NUD_NOARP, NUD_NONE}) {
        NeighbourDump dump;
        ParseNeighbourMessages(WithState(captured, reachable, state), CapturedSequence, dump);
        ASSERT_EQ(dump.entries.size(), 2u) << state;
        EXPECT_EQ(Text(dump.entries[0].address), "fd77:9::11");
    }
}

// Another dump's answers (another sequence number) and a cut datagram give nothing wrong.
TEST(NeighbourTable, ForeignSequencesAndCutMessagesAreLeftOut) {
    const std::vector<std::uint8_t> captured = Bytes(CapturedDump);
    NeighbourDump other;
    // With the sequence one off, every message is skipped, the end message included, so done stays
    // false.
    ParseNeighbourMessages(captured, CapturedSequence + 1, other);
    EXPECT_TRUE(other.entries.empty());
    EXPECT_FALSE(other.done);
    // Each length cuts the buffer partway and before the end message, so done stays false and the
    // cut message yields no entry.
    for (const std::size_t cut : {std::size_t(300), std::size_t(264 + 40), std::size_t(264 + 87)}) {
        NeighbourDump dump;
        ParseNeighbourMessages({captured.data(), cut}, CapturedSequence, dump);
        EXPECT_TRUE(dump.entries.empty()) << cut;
        EXPECT_FALSE(dump.done);
    }
    // An attribute that claims more bytes than its message has ends that message only.
    std::vector<std::uint8_t> lying = captured;
    const std::uint16_t tooLong = 200;
    // 28 is the 16-byte nlmsghdr plus the 12-byte ndmsg, so this overwrites the length of the
    // message's first attribute. Only that entry is lost, and parsing goes on to the end message.
    std::memcpy(lying.data() + 264 + 28, &tooLong, sizeof tooLong);  // NDA_DST of fd77:9::10
    NeighbourDump dump;
    ParseNeighbourMessages(lying, CapturedSequence, dump);
    EXPECT_EQ(dump.entries.size(), 2u);
    EXPECT_TRUE(dump.done);
    // A message whose length is below its header's ends the datagram.
    std::vector<std::uint8_t> broken = captured;
    const std::uint32_t tiny = 4;
    // A message length of 4 is below the header size, so the parser cannot step to the next
    // message and gives up on the rest of the datagram, end message included.
    std::memcpy(broken.data() + 264, &tiny, sizeof tiny);
    NeighbourDump stopped;
    ParseNeighbourMessages(broken, CapturedSequence, stopped);
    EXPECT_TRUE(stopped.entries.empty());
    EXPECT_FALSE(stopped.done);
}

TEST(NeighbourTable, AnErrorAnswerEndsTheDumpWithItsErrno) {
    // A hand-built answer: a header followed by an nlmsgerr whose first field, error, holds a
    // negative errno as the kernel sends it.
    std::vector<std::uint8_t> answer(sizeof(nlmsghdr) + sizeof(nlmsgerr), 0);
    nlmsghdr header{};
    header.nlmsg_len = std::uint32_t(answer.size());
    header.nlmsg_type = NLMSG_ERROR;
    header.nlmsg_seq = 77;
    std::memcpy(answer.data(), &header, sizeof header);
    const int code = -EPERM;
    std::memcpy(answer.data() + sizeof header, &code, sizeof code);
    NeighbourDump dump;
    ParseNeighbourMessages(answer, 77, dump);
    EXPECT_TRUE(dump.done);
    // The dump keeps the error as a positive errno value.
    EXPECT_EQ(dump.error, EPERM);
}

TEST(NeighbourTable, RequestAsksTheKernelForADumpOfIpv6Neighbours) {
    // The request is only a header and an ndmsg with no attributes; its sequence number is the one
    // the parser must match later.
    const std::vector<std::uint8_t> request = NeighbourDumpRequest(0x1234);
    ASSERT_EQ(request.size(), sizeof(nlmsghdr) + sizeof(ndmsg));
    nlmsghdr header{};
    std::memcpy(&header, request.data(), sizeof header);
    EXPECT_EQ(header.nlmsg_len, request.size());
    EXPECT_EQ(header.nlmsg_type, RTM_GETNEIGH);
    EXPECT_EQ(header.nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
    EXPECT_EQ(header.nlmsg_seq, 0x1234u);
    // ndm_family is the first byte after the header, so checking that byte checks the family asked
    // for.
    EXPECT_EQ(request[sizeof header], AF_INET6);
}

TEST(NeighbourTable, LooksAnAddressUpOnTheInterfaceOfItsZone) {
    // Two entries for one link-local address, on indexes 2 and 3, show that the zone picks the
    // interface; the global address has no zone and is still found.
    const NeighbourTable table({{Ipv6("fe80::1"), 2, "02-00-00-00-00-02"},
                                {Ipv6("fe80::1"), 3, "02-00-00-00-00-03"},
                                {Ipv6("fd77:9::10"), 3, "02-00-00-00-00-10"}});
    EXPECT_EQ(table.macOf(*net::Address::Parse("fd77:9::10")), "02-00-00-00-00-10");
    EXPECT_EQ(table.macOf(*net::Address::Parse("fe80::1%3")), "02-00-00-00-00-03");
    EXPECT_EQ(table.macOf(*net::Address::Parse("fe80::1%2")), "02-00-00-00-00-02");
    // A zone with no entry, an address missing from the table and an IPv4 address all give an
    // empty string.
    EXPECT_EQ(table.macOf(*net::Address::Parse("fe80::1%9")), "");
    EXPECT_EQ(table.macOf(*net::Address::Parse("fd77:9::11")), "");
    EXPECT_EQ(table.macOf(*net::Address::Parse("10.0.0.1")), "");
}

// The kernel's own table of this namespace: read without a child process or privileges; what
// it holds depends on the machine, so only the reading is checked.
TEST(NeighbourTable, ReadsTheKernelsTable) {
    // Starts at -1 so the test can see that the call set it; on failure it holds the errno that
    // the assertion prints.
    int error = -1;
    const std::optional<NeighbourTable> table = ReadIpv6Neighbours(error);
    ASSERT_TRUE(table) << std::strerror(error);
    EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace sondrel
