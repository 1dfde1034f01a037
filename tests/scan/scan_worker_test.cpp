#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "scan/worker/netbios_status.h"
#include "scan/worker/scan_probes.h"
#include "scan/worker/scan_report.h"

namespace sondrel::scan {
namespace {

TEST(ScanWorkerReport, TextsAreThoseTheScanSplits) {
    const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::string report = AnswerReport("12", 4, 128, "alpha", FormatMacAddress(mac));
    EXPECT_EQ(report, "12,4,128,alpha,00-1A-2B-3C-4D-5E");
    EXPECT_EQ(report.size(), 32u);
    EXPECT_EQ(AnswerReport("3", 12, 64, "", ""), "3,12,64,,");
    EXPECT_EQ(NoAnswerReport("7"), "7,无效");
    const std::array<std::uint8_t, 6> low{0x0A, 0, 1, 0xFF, 0x10, 0xA0};
    EXPECT_EQ(FormatMacAddress(low), "0A-00-01-FF-10-A0");
}

TEST(ScanWorkerReport, DatagramCarriesKindCountZeroByteAndScanNumber) {
    const std::vector<std::uint8_t> datagram =
        EncodeReport("12,4,128,alpha,00-1A-2B-3C-4D-5E", 0xC0FFEE01u);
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
    EXPECT_EQ(report, "1,2,64,evil_00-DE-AD-BE-EF-00,");
    EXPECT_EQ(ReportableHostName("a\tb\r\nc\x7f\x01"
                                 "d"),
              "a_b__c__d");
    EXPECT_EQ(ReportableHostName("x\xc2\x85y"), "x_y");                     // C1 "next line"
    EXPECT_EQ(ReportableHostName("名前.lan\xc2\xa0"), "名前.lan\xc2\xa0");  // kept
}

TEST(ScanWorkerReport, ALongHostNameIsCutSoTheMacStillFits) {
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "名";  // three bytes each
    const std::string report = AnswerReport("200", 1, 64, name, "00-1A-2B-3C-4D-5E");
    EXPECT_LE(report.size() + 1, ReportBufferBytes);
    EXPECT_TRUE(report.ends_with(",00-1A-2B-3C-4D-5E"));
    // Cut between characters: the name part is whole three-byte characters.
    const std::size_t nameStart = std::string("200,1,64,").size();
    const std::size_t nameBytes = report.size() - nameStart - 18;
    EXPECT_EQ(nameBytes % 3, 0u);
    EXPECT_LE(EncodeReport(report, 1).size(), 8u + ReportBufferBytes + 4u);
}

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
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ParseWorkerArguments("../x,10.0.0.3,2", error));
    EXPECT_FALSE(ParseWorkerArguments("42,,2", error));
}

using Mac = std::array<std::uint8_t, 6>;
constexpr Mac AdapterMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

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
    const int length = 1 + names * 18 + 46;
    p.insert(p.end(), {0, 0x21, 0, 1, 0, 0, 0, 0, std::uint8_t(length >> 8), std::uint8_t(length)});
    p.push_back(std::uint8_t(names));
    for (int n = 0; n < names; ++n) {
        p.insert(p.end(), 15, 'N');
        p.insert(p.end(), {0x20, 0x04, 0x00});
    }
    p.insert(p.end(), unitId.begin(), unitId.end());
    p.insert(p.end(), 40, 0);
    p.resize(p.size() - std::size_t(cut));
    return p;
}

TEST(NetBiosStatus, RequestAsksForTheNodeStatusOfStar) {
    const std::vector<std::uint8_t> request = BuildNodeStatusRequest(0x1234);
    ASSERT_EQ(request.size(), 50u);
    EXPECT_EQ(request[0], 0x12);
    EXPECT_EQ(request[5], 1);  // one question
    EXPECT_EQ(request[12], 32);
    EXPECT_EQ(request[13], 'C');  // '*' = 0x2A
    EXPECT_EQ(request[14], 'K');
    EXPECT_EQ(request[15], 'A');
    EXPECT_EQ(request[47], 0x21);
}

TEST(NetBiosStatus, AnswerGivesTheUnitIdAfterTheNameTable) {
    const std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(ParseNodeStatusAnswer(Answer(7, 3, false), 7), mac);
    EXPECT_EQ(ParseNodeStatusAnswer(Answer(7, 0, true), 7), mac);
    EXPECT_FALSE(ParseNodeStatusAnswer(Answer(7, 3, false), 8));      // another transaction
    EXPECT_FALSE(ParseNodeStatusAnswer(Answer(7, 3, false, 50), 7));  // cut in the unit id
    std::vector<std::uint8_t> lying = Answer(7, 1, true);
    lying[12 + 2 + 10] = 200;  // more names than the packet holds
    EXPECT_FALSE(ParseNodeStatusAnswer(lying, 7));
    EXPECT_FALSE(ParseNodeStatusAnswer(BuildNodeStatusRequest(7), 7));  // a question
}

// Answers one node-status request on a loopback port of its own with `unitId` after two names.
class LoopbackNodeStatus {
  public:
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
    ~LoopbackNodeStatus() {
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

  private:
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
    for (const std::uint8_t fill : {0x00, 0xFF}) {
        LoopbackNodeStatus responder(Mac{fill, fill, fill, fill, fill, fill});
        ASSERT_NE(responder.port(), 0);
        EXPECT_EQ(NetBiosMacAddress(Loopback, responder.port()), "") << int(fill);
    }
    LoopbackNodeStatus adapter(AdapterMac);
    EXPECT_EQ(NetBiosMacAddress(Loopback, adapter.port()), "00-1A-2B-3C-4D-5E");
    EXPECT_FALSE(NamesAnAdapter(Mac{}));
    EXPECT_TRUE(NamesAnAdapter(Mac{0, 0, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace sondrel::scan
