/*
 * Tests the parts of one scan worker: the report text and its datagram framing, argument and
 * address parsing, NetBIOS node-status requests and answers, the order of probe steps, and real
 * look-ups and echoes on loopback. Answer builds node-status packets by hand. The parser tests
 * feed them in directly, and LoopbackNodeStatus serves them from a UDP socket on its own thread.
 * ScriptedSteps stands in for the echo, name and NetBIOS steps, so that ProbeReport's choices show
 * up in call counts and sequence numbers. The tests that use the host's resolver or an ICMPv6
 * socket skip when the host cannot provide them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "scan/worker/netbios_status.h"
#include "scan/worker/scan_probes.h"
#include "scan/worker/scan_report.h"

namespace sondrel::scan {
namespace {

TEST(ScanWorkerReport, TextsAreThoseTheScanSplits) {
    const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Fields in order: row, milliseconds, TTL, name, hardware address.
    const std::string report = AnswerReport("12", 4, 128, "alpha", FormatMacAddress(mac));
    EXPECT_EQ(report, "12,4,128,alpha,00-1A-2B-3C-4D-5E");
    // The 32 bytes plus the terminating zero byte give the count of 33 checked in the next test.
    EXPECT_EQ(report.size(), 32u);
    EXPECT_EQ(AnswerReport("3", 12, 64, "", ""), "3,12,64,,");
    // A row that got no echo answer keeps only its row number and one fixed text, and has no other
    // fields.
    EXPECT_EQ(NoAnswerReport("7"), "7,无效");
    const std::array<std::uint8_t, 6> low{0x0A, 0, 1, 0xFF, 0x10, 0xA0};
    // Each byte is two upper-case hex digits with its leading zero kept, joined by hyphens.
    EXPECT_EQ(FormatMacAddress(low), "0A-00-01-FF-10-A0");
}

// Layout: a 4-byte kind of 3, a 4-byte count of text bytes including the zero byte (32 + 1 = 33),
// the text, then the 4-byte scan number. Total: 8 + 33 + 4 = 45 bytes. The fields are read with
// memcpy in host byte order.
TEST(ScanWorkerReport, DatagramCarriesKindCountZeroByteAndScanNumber) {
    const std::vector<std::uint8_t> datagram =
        net::EncodeScanReport("12,4,128,alpha,00-1A-2B-3C-4D-5E", 0xC0FFEE01u);
    ASSERT_EQ(datagram.size(), 8u + 33u + 4u);
    std::int32_t kind = 0, count = 0;
    std::uint32_t scan = 0;
    std::memcpy(&kind, datagram.data(), 4);
    std::memcpy(&count, datagram.data() + 4, 4);
    std::memcpy(&scan, datagram.data() + 8 + 33, 4);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(count, 33);
    EXPECT_EQ(datagram[8 + 32], 0);
    EXPECT_EQ(scan, 0xC0FFEE01u);
}

// A reverse name is the resolver's text, which the host's owner chooses.
TEST(ScanWorkerReport, ANameNeverAddsAFieldOrAControlCharacter) {
    const std::string report = AnswerReport("1", 2, 64, "evil,00-DE-AD-BE-EF-00", "");
    // The comma becomes '_', so a chosen name cannot push a forged hardware address into its own
    // field; the report keeps five fields.
    EXPECT_EQ(report, "1,2,64,evil_00-DE-AD-BE-EF-00,");
    // The literal is split before "d" because "\x01d" would be read as a single hex escape. Tab,
    // CR, LF, DEL and 0x01 each become one '_'.
    EXPECT_EQ(ReportableHostName("a\tb\r\nc\x7f\x01"
                                 "d"),
              "a_b__c__d");
    // U+0085 is two bytes in UTF-8 but yields one '_', so replacement works per character, not per
    // byte.
    EXPECT_EQ(ReportableHostName("x\xc2\x85y"), "x_y");                     // C1 "next line"
    // Non-ASCII letters and the no-break space U+00A0 pass through unchanged.
    EXPECT_EQ(ReportableHostName("名前.lan\xc2\xa0"), "名前.lan\xc2\xa0");  // kept
}

TEST(ScanWorkerReport, ALongHostNameIsCutSoTheMacStillFits) {
    std::string name;
    // 150 characters make 450 bytes, more than the report buffer can hold.
    for (int i = 0; i < 150; ++i)
        name += "名";  // three bytes each
    const std::string report = AnswerReport("200", 1, 64, name, "00-1A-2B-3C-4D-5E");
    EXPECT_LE(report.size() + 1, net::ScanReportBufferBytes);
    EXPECT_TRUE(report.ends_with(",00-1A-2B-3C-4D-5E"));
    // Cut between characters: the name part is whole three-byte characters.
    const std::size_t nameStart = std::string("200,1,64,").size();
    // 18 is the length of ",00-1A-2B-3C-4D-5E": one comma and 17 address characters.
    const std::size_t nameBytes = report.size() - nameStart - 18;
    EXPECT_EQ(nameBytes % 3, 0u);
    EXPECT_LE(net::EncodeScanReport(report, 1).size(), 8u + net::ScanReportBufferBytes + 4u);
}

// Fields by position: endpoint, address, row, scan number, then four more. The scan number takes
// the full unsigned 32-bit range: 4294967295 is accepted, an empty field reads as 0, and 2^32 and
// -1 are refused.
TEST(ScanWorkerArguments, ReadsTheFieldsByPosition) {
    std::string error;
    const auto parsed = ParseWorkerArguments("4242,10.0.0.3,2,4294967295,,,,350", error);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->endpoint, "4242");
    EXPECT_EQ(parsed->address, "10.0.0.3");
    EXPECT_EQ(parsed->row, "2");
    EXPECT_EQ(parsed->scan, 4294967295u);
    EXPECT_EQ(ParseWorkerArguments("4242,10.0.0.3,2,,,,,350", error)->scan, 0u);
    EXPECT_FALSE(ParseWorkerArguments("4242,10.0.0.3,2,4294967296,,,,350", error));
    EXPECT_FALSE(ParseWorkerArguments("4242,10.0.0.3,2,-1,,,,350", error));
    EXPECT_FALSE(ParseWorkerArguments("4242,10.0.0.3", error));
    // Refusal leaves a message in error.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ParseWorkerArguments("../x,10.0.0.3,2", error));
    EXPECT_FALSE(ParseWorkerArguments("42,,2", error));
}

using Mac = std::array<std::uint8_t, 6>;
// The same address the report tests format, so the expected text is "00-1A-2B-3C-4D-5E".
constexpr Mac AdapterMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// Builds a node-status answer. The header carries the big-endian transaction id, flags 0x84 0x00
// and one answer record. The name is either a two-byte pointer to offset 12 or a full 32-letter
// name with its length and zero bytes. Then come type 0x21, class 1, a zero TTL and the data
// length. The data holds a count byte, 18 bytes per name, the 6-byte unit id and 40 zero bytes.
// `cut` drops bytes from the end.
std::vector<std::uint8_t> Answer(std::uint16_t id, int names, bool compressed, int cut = 0,
                                 const Mac& unitId = AdapterMac) {
    std::vector<std::uint8_t> p = {
        std::uint8_t(id >> 8), std::uint8_t(id), 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0};
    if (compressed) {
        p.insert(p.end(), {0xC0, 0x0C});
    } else {
        p.push_back(32);
        p.insert(p.end(), 32, 'A');
        p.push_back(0);
    }
    // 46 is the 6-byte unit id plus 40 zero bytes. With three names: 1 + 54 + 46 = 101.
    const int length = 1 + names * 18 + 46;
    p.insert(p.end(), {0, 0x21, 0, 1, 0, 0, 0, 0, std::uint8_t(length >> 8), std::uint8_t(length)});
    p.push_back(std::uint8_t(names));
    for (int n = 0; n < names; ++n) {
        p.insert(p.end(), 15, 'N');
        // Each name entry is 15 'N's, a suffix byte 0x20 and two flag bytes, 18 bytes in all.
        p.insert(p.end(), {0x20, 0x04, 0x00});
    }
    p.insert(p.end(), unitId.begin(), unitId.end());
    p.insert(p.end(), 40, 0);
    // A cut of 50 removes the 40 zero bytes, all 6 unit-id bytes and 4 more, so the unit id is
    // gone.
    p.resize(p.size() - std::size_t(cut));
    return p;
}

TEST(NetBiosStatus, RequestAsksForTheNodeStatusOfStar) {
    const std::vector<std::uint8_t> request = BuildNodeStatusRequest(0x1234);
    // 12 header bytes, a length byte, 32 name letters, a zero byte, then a 2-byte type and a
    // 2-byte class: 50 bytes.
    ASSERT_EQ(request.size(), 50u);
    EXPECT_EQ(request[0], 0x12);
    EXPECT_EQ(request[5], 1);  // one question
    EXPECT_EQ(request[12], 32);
    // Each byte of the name is split into two nibbles, and each nibble is added to 'A': 0x2 gives
    // 'C' and 0xA gives 'K'. The zero padding after '*' gives 'A's.
    EXPECT_EQ(request[13], 'C');  // '*' = 0x2A
    EXPECT_EQ(request[14], 'K');
    EXPECT_EQ(request[15], 'A');
    // The type sits at bytes 46 and 47, after 12 + 1 + 32 + 1 bytes.
    EXPECT_EQ(request[47], 0x21);
}

TEST(NetBiosStatus, AnswerGivesTheUnitIdAfterTheNameTable) {
    const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // The unit id is found after both the full name form and the compressed pointer form.
    EXPECT_EQ(ParseNodeStatusAnswer(Answer(7, 3, false), 7), mac);
    EXPECT_EQ(ParseNodeStatusAnswer(Answer(7, 0, true), 7), mac);
    EXPECT_FALSE(ParseNodeStatusAnswer(Answer(7, 3, false), 8));      // another transaction
    EXPECT_FALSE(ParseNodeStatusAnswer(Answer(7, 3, false, 50), 7));  // cut in the unit id
    std::vector<std::uint8_t> lying = Answer(7, 1, true);
    // Index 24 is the name-count byte: 12 header bytes, a 2-byte pointer, then 10 bytes of type,
    // class, TTL and length. 200 names would need 3600 bytes.
    lying[12 + 2 + 10] = 200;  // more names than the packet holds
    EXPECT_FALSE(ParseNodeStatusAnswer(lying, 7));
    EXPECT_FALSE(ParseNodeStatusAnswer(BuildNodeStatusRequest(7), 7));  // a question
}

// Answers one node-status request on a loopback port of its own with `unitId` after two names.
class LoopbackNodeStatus {
  public:
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. If either
    // call fails, port stays 0 and no thread starts, which the test's ASSERT_NE catches.
    explicit LoopbackNodeStatus(const Mac& unitId) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this, unitId] { answerOne(unitId); });
    }
    // The thread is joined before the socket is closed, so it never uses a closed descriptor. It
    // ends within the poll's 3000 ms even when no request comes.
    ~LoopbackNodeStatus() {
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

  private:
    // Answers at most once. The request must carry at least its 2-byte transaction id, which the
    // answer repeats so that the parser accepts it.
    void answerOne(const Mac& unitId) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, 3000) <= 0)
            return;
        std::uint8_t request[600];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from),
                       &length) < 2)
            return;
        const auto id = std::uint16_t(request[0] << 8 | request[1]);
        const std::vector<std::uint8_t> answer = Answer(id, 2, false, 0, unitId);
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 length);
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// Samba's nmbd fills the unit id with zeros: that is no adapter address, so the row stays
// empty for the address-resolution table. The real nmbd is met in the lab.
TEST(NetBiosStatus, AUnitIdOfZerosOrOnesIsNoAddress) {
    constexpr std::uint32_t Loopback = 0x7F000001;
    // Each responder is destroyed at the end of its iteration, joining its thread before the next
    // one binds.
    for (const std::uint8_t fill : {0x00, 0xFF}) {
        LoopbackNodeStatus responder(Mac{fill, fill, fill, fill, fill, fill});
        ASSERT_NE(responder.port(), 0);
        EXPECT_EQ(NetBiosMacAddress(Loopback, responder.port()), "") << int(fill);
    }
    LoopbackNodeStatus adapter(AdapterMac);
    EXPECT_EQ(NetBiosMacAddress(Loopback, adapter.port()), "00-1A-2B-3C-4D-5E");
    // An all-zero address names no adapter, while any non-zero byte, as in the last place here,
    // does.
    EXPECT_FALSE(NamesAnAdapter(Mac{}));
    EXPECT_TRUE(NamesAnAdapter(Mac{0, 0, 0, 0, 0, 1}));
}

TEST(ScanWorkerArguments, TheAddressIsIpv4AsBeforeOrAnIpv6Literal) {
    const auto v6 = WorkerAddress("FD77:41:0::10");
    ASSERT_TRUE(v6 && v6->isIpv6());
    // IPv6 text comes back in lower case, with the run of zero groups compressed.
    EXPECT_EQ(v6->text(), "fd77:41::10");
    const auto zoned = WorkerAddress("fe80::1%lo");
    ASSERT_TRUE(zoned && zoned->isIpv6());
    EXPECT_EQ(zoned->scope(), 1u);  // the loopback's index
    const auto v4 = WorkerAddress("10.0.0.3");
    ASSERT_TRUE(v4 && v4->isIpv4());
    EXPECT_EQ(v4->ipv4(), 0x0A000003u);
    // The two-part form puts the last part in the low 24 bits: 10.1 becomes 10.0.0.1.
    EXPECT_EQ(WorkerAddress("10.1")->ipv4(), 0x0A000001u);  // inet_aton's short form, as before
    for (const char* refused : {"fd77::g", "fd77:41::10-fd77:41::11", "1.2.3.4:80", "fd77::1%",
                                "alpha6", "10.0.0.256", ""})
        EXPECT_FALSE(WorkerAddress(refused)) << refused;
    std::string error;
    const auto parsed = ParseWorkerArguments("4242,fe80::1%eth0,3,7,,,,350", error);
    ASSERT_TRUE(parsed) << error;
    // The argument parser keeps the address text exactly as given, zone included.
    EXPECT_EQ(parsed->address, "fe80::1%eth0");
    EXPECT_EQ(parsed->row, "3");
}

// The steps of one worker, scripted: which ran, with which answers.
struct ScriptedSteps {
    ScriptedSteps(std::vector<std::optional<EchoAnswer>> answers, std::string hostName)
        : echoes(std::move(answers)), name(std::move(hostName)) {}

    std::vector<std::optional<EchoAnswer>> echoes;
    std::string name;
    std::vector<std::uint16_t> sequences;
    int lookups = 0;
    int netBiosQueries = 0;

    // The echo step records each sequence number and returns the scripted answer for that call;
    // echoes.at throws if more echoes are sent than were scripted. The other two steps count their
    // calls, and the NetBIOS step always returns one fixed address. The lambdas capture this, so
    // the object must outlive the steps.
    ProbeSteps steps() {
        return {[this](std::uint16_t sequence) {
                    sequences.push_back(sequence);
                    return echoes.at(sequences.size() - 1);
                },
                [this] {
                    ++lookups;
                    return name;
                },
                [this] {
                    ++netBiosQueries;
                    return std::string("00-1A-2B-3C-4D-5E");
                }};
    }
};

// NetBIOS runs over IPv4 only: an IPv6 host with a name gets no node-status query, and its row
// keeps the hardware-address field empty for the neighbour table.
TEST(ScanWorkerSequence, NoNetBiosQueryForAnIpv6Address) {
    // Only the named IPv4 host gets a NetBIOS query. A nameless host gets none even over IPv4, and
    // its name and address fields stay empty.
    ScriptedSteps ipv6{{EchoAnswer{3, 64}}, "alpha6"};
    EXPECT_EQ(ProbeReport(*net::Address::Parse("fd77:41::10"), "15", ipv6.steps()),
              "15,3,64,alpha6,");
    EXPECT_EQ(ipv6.netBiosQueries, 0);
    ScriptedSteps ipv4{{EchoAnswer{3, 64}}, "alpha"};
    EXPECT_EQ(ProbeReport(*net::Address::Parse("10.77.41.10"), "15", ipv4.steps()),
              "15,3,64,alpha,00-1A-2B-3C-4D-5E");
    EXPECT_EQ(ipv4.netBiosQueries, 1);
    ScriptedSteps nameless{{EchoAnswer{0, 128}}, ""};
    EXPECT_EQ(ProbeReport(*net::Address::Parse("10.77.41.11"), "4", nameless.steps()), "4,0,128,,");
    EXPECT_EQ(nameless.netBiosQueries, 0);
}

TEST(ScanWorkerSequence, TheSecondEchoCountsAndSilenceLooksNothingUp) {
    // The first echo goes unanswered, so a second one is sent with sequence 2, and its
    // milliseconds and TTL fill the report.
    ScriptedSteps second{{std::nullopt, EchoAnswer{12, 63}}, "gamma6"};
    EXPECT_EQ(ProbeReport(*net::Address::Parse("fd77:41::12"), "3", second.steps()),
              "3,12,63,gamma6,");
    EXPECT_EQ(second.sequences, (std::vector<std::uint16_t>{1, 2}));
    // With both echoes silent, neither the name look-up nor the NetBIOS query runs.
    ScriptedSteps silent{{std::nullopt, std::nullopt}, "deaf6"};
    EXPECT_EQ(ProbeReport(*net::Address::Parse("fd77:41::13"), "7", silent.steps()), "7,无效");
    EXPECT_EQ(silent.lookups, 0);
    EXPECT_EQ(silent.netBiosQueries, 0);
}

// The first name /etc/hosts gives `address` on its first line for it, or nothing. Only such
// an address is looked up below: the files answer it, so no name server is ever asked.
std::optional<std::string> HostsFileName(const net::Address& address) {
    FILE* hosts = std::fopen("/etc/hosts", "r");
    if (!hosts)
        return std::nullopt;
    std::optional<std::string> name;
    char line[1024];
    // The loop stops at the first matching line.
    while (!name && std::fgets(line, sizeof line, hosts)) {
        std::string text(line);
        // Text after '#' is dropped. The address ends at the first space or tab, and the name is
        // the next run of characters up to whitespace.
        text = text.substr(0, text.find('#'));
        const std::size_t end = text.find_first_of(" \t");
        const std::size_t start = text.find_first_not_of(" \t\r\n", end);
        // Lines with no whitespace after the address, or with nothing after it, are skipped.
        if (end == std::string::npos || start == std::string::npos)
            continue;
        const std::optional<net::Address> listed = net::Address::Parse(text.substr(0, end));
        // Addresses are compared after parsing, so differently written forms of the same address
        // match.
        if (listed && *listed == address)
            name = text.substr(start, text.find_first_of(" \t\r\n", start) - start);
    }
    std::fclose(hosts);
    return name;
}

// The reverse name of either family is the one the system gives (the hosts file here; the lab
// has a hosts file with IPv6 names of its own).
TEST(ScanWorkerProbes, ReverseNamesOfBothFamiliesAreTheResolversNames) {
    int looked = 0;
    for (const char* text : {"127.0.0.1", "::1"}) {
        const net::Address address = *net::Address::Parse(text);
        const std::optional<std::string> expected = HostsFileName(address);
        // Only loopback addresses listed in the hosts file are compared, and the test skips if
        // neither is listed.
        if (!expected)
            continue;  // not in the hosts file: a look-up would ask the name server
        ++looked;
        EXPECT_EQ(ReverseHostName(address), *expected) << text;
    }
    // A default-constructed address gives an empty name.
    EXPECT_EQ(ReverseHostName(net::Address()), "");
    if (looked == 0)
        GTEST_SKIP() << "neither loopback address is in /etc/hosts";
}

// One echo over the IPv6 socket to the loopback: answered with the hop limit as the TTL.
TEST(ScanWorkerProbes, EchoToTheIpv6LoopbackIsAnswered) {
    net::ProbeSocket socket;
    // If the ICMPv6 socket cannot be opened, the test skips, reporting the errors of both the
    // datagram attempt and the raw attempt.
    if (!socket.open(false, 'A', AF_INET6))
        GTEST_SKIP() << "no ICMPv6 socket here: " << std::strerror(socket.datagramError()) << ", "
                     << std::strerror(socket.rawError());
    const std::optional<EchoAnswer> answer = ScanEcho(socket, *net::Address::Parse("::1"), 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ttl, 64);
    EXPECT_GE(answer->milliseconds, 0);
}

}  // namespace
}  // namespace sondrel::scan
