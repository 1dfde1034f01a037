// The echo helper's protocol: every rule a request must keep, as a table, and the records that
// go both ways read back as they were written.
#include "net/echo_helper_protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

namespace sondrel::net {
namespace {

using Record = std::array<std::uint8_t, EchoRequestSize>;

const Address Loopback4 = Address::Ipv4(0x7f000001);

// A request that every check accepts, as the "good IPv4" case confirms; each table case changes
// one thing from it. The sequence 0xa1b2 is what the loop expects back from decoding, even for
// refused requests.
EchoHelperRequest GoodRequest(const Address& address = Loopback4) {
    EchoHelperRequest request;
    request.address = address;
    request.payloadSize = 32;
    request.ttl = 64;
    request.sequence = 0xa1b2;
    return request;
}

// Record is zero-initialised, so any bytes of the fixed-size record that AppendRequest does not
// write stay zero before a case forges them.
Record Encode(const EchoHelperRequest& request) {
    std::vector<std::uint8_t> message;
    AppendRequest(message, request);
    Record record{};
    std::copy(message.begin(), message.end(), record.begin());
    return record;
}

// When forge is empty, the case is also run through CheckRequest on the struct, and both checks
// must give the same refusal.
struct RequestCase {
    const char* name;
    EchoHelperRequest request;
    std::function<void(Record&)> forge;  // changes the bytes after encoding; may be empty
    EchoRefusal expected;
};

// Starts from GoodRequest so that each case differs from an accepted request in one field only.
EchoHelperRequest With(std::function<void(EchoHelperRequest&)> change) {
    EchoHelperRequest request = GoodRequest();
    change(request);
    return request;
}

TEST(EchoHelperProtocol, RequestsAreCheckedFieldByField) {
    const Address six = *Address::Parse("fe80::1%1");
    const Address mapped = *Address::Parse("::ffff:127.0.0.1");
    // Edges as the table fixes them: payloads 0 to 32000 pass and 32001 fails; TTL 1 to 255
    // passes, while 0 and 256 fail; systemTtl passes only with ttl 0. Forged cases edit bytes that
    // the struct cannot express: byte 0 is the kind, byte 1 the family, byte 2 the flags, and
    // bytes 11 and 28 must be zero for these requests.
    const RequestCase cases[] = {
        {"good IPv4", GoodRequest(), {}, EchoRefusal::None},
        {"good IPv6 with zone", GoodRequest(six), {}, EchoRefusal::None},
        {"empty payload", With([](auto& r) { r.payloadSize = 0; }), {}, EchoRefusal::None},
        {"largest payload", With([](auto& r) { r.payloadSize = 32000; }), {}, EchoRefusal::None},
        {"system TTL", With([](auto& r) { r.ttl = 0, r.systemTtl = true; }), {}, EchoRefusal::None},
        {"TTL 1", With([](auto& r) { r.ttl = 1; }), {}, EchoRefusal::None},
        {"TTL 255", With([](auto& r) { r.ttl = 255; }), {}, EchoRefusal::None},
        {"oversized payload",
         With([](auto& r) { r.payloadSize = 32001; }),
         {},
         EchoRefusal::PayloadSize},
        {"TTL 256", With([](auto& r) { r.ttl = 256; }), {}, EchoRefusal::Ttl},
        {"TTL 0", With([](auto& r) { r.ttl = 0; }), {}, EchoRefusal::Ttl},
        {"TTL beside the system's",
         With([](auto& r) { r.systemTtl = true; }),
         {},
         EchoRefusal::Ttl},
        {"IPv4-mapped over ICMPv6", GoodRequest(mapped), {}, EchoRefusal::Address},
        {"no address", GoodRequest(Address()), {}, EchoRefusal::Family},
        {"AF_UNIX", GoodRequest(), [](Record& r) { r[1] = AF_UNIX; }, EchoRefusal::Family},
        {"AF_PACKET", GoodRequest(), [](Record& r) { r[1] = AF_PACKET; }, EchoRefusal::Family},
        {"IPv4 family, IPv6 bytes", GoodRequest(*Address::Parse("::1")),
         [](Record& r) { r[1] = AF_INET; }, EchoRefusal::Address},
        {"IPv4 with a zone", GoodRequest(), [](Record& r) { r[28] = 1; }, EchoRefusal::Address},
        {"unknown flag", GoodRequest(), [](Record& r) { r[2] = 0x02; }, EchoRefusal::Reserved},
        {"reserved byte", GoodRequest(), [](Record& r) { r[11] = 1; }, EchoRefusal::Reserved},
        {"hello kind", GoodRequest(), [](Record& r) { r[0] = 1; }, EchoRefusal::Kind},
        {"unknown kind", GoodRequest(), [](Record& r) { r[0] = 0xee; }, EchoRefusal::Kind},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record record = Encode(c.request);
        if (c.forge)
            c.forge(record);
        EchoHelperRequest read;
        std::uint16_t sequence = 0;
        const EchoRefusal refusal = DecodeRequest(record, read, sequence);
        EXPECT_EQ(refusal, c.expected);
        // The sequence must be filled in even when DecodeRequest refuses the record.
        EXPECT_EQ(sequence, 0xa1b2);
        // A forged record has no matching struct, so only unforged cases can compare the two
        // checks.
        if (c.forge == nullptr) {
            EXPECT_EQ(CheckRequest(c.request), c.expected);
        }
        // After a refusal, the contents of read are not checked.
        if (refusal != EchoRefusal::None)
            continue;
        EXPECT_EQ(read.address, c.request.address);
        // The zone of "fe80::1%1" is compared on its own, beside the address.
        EXPECT_EQ(read.address.scope(), c.request.address.scope());
        EXPECT_EQ(read.payloadSize, c.request.payloadSize);
        EXPECT_EQ(read.ttl, c.request.ttl);
        EXPECT_EQ(read.systemTtl, c.request.systemTtl);
        EXPECT_EQ(read.sequence, 0xa1b2);
    }
}

// The buffer holds 66 records, so every span below fits inside it. A message counts only if its
// length is an exact multiple of the record size, from 1 to 64 records. Zero bytes, a partial
// record, one spare byte or 65 records all give 0.
TEST(EchoHelperProtocol, MessagesHoldOneToSixtyFourWholeRecords) {
    const std::vector<std::uint8_t> bytes(66 * EchoRequestSize);
    const auto count = [&](std::size_t size) {
        return RecordCount({bytes.data(), size}, EchoRequestSize);
    };
    EXPECT_EQ(count(0), 0u);
    EXPECT_EQ(count(EchoRequestSize - 1), 0u);  // short
    EXPECT_EQ(count(EchoRequestSize), 1u);
    EXPECT_EQ(count(EchoRequestSize + 1), 0u);  // long
    EXPECT_EQ(count(64 * EchoRequestSize), 64u);
    EXPECT_EQ(count(65 * EchoRequestSize), 0u);
    // The same rule holds when the event size is the unit.
    EXPECT_EQ(RecordCount({bytes.data(), 2 * EchoEventSize}, EchoEventSize), 2u);
}

// The fixed seed gives the same 20000 records on every run, and the failing index is printed.
// Every other record gets the Request kind, so it gets past the kind check and meets the later
// ones.
TEST(EchoHelperProtocol, GarbageIsNeverARequest) {
    std::mt19937 random(28);
    for (int i = 0; i < 20000; ++i) {
        Record record;
        for (std::uint8_t& byte : record)
            byte = std::uint8_t(random());
        if (i % 2 == 0)
            record[0] = std::uint8_t(EchoRecordKind::Request);  // past the first check
        EchoHelperRequest read;
        std::uint16_t sequence;
        ASSERT_NE(DecodeRequest(record, read, sequence), EchoRefusal::None) << i;
    }
}

TEST(EchoHelperProtocol, HelloAndEventsReadBackAsWritten) {
    // The four values are the identifiers for IPv4 and IPv6, then an error for each family.
    const auto hello = EncodeHello({0x1234, 0x1235, 0, EPERM});
    const std::optional<EchoHello> read = DecodeHello(hello);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier4, 0x1234);
    EXPECT_EQ(read->identifier6, 0x1235);
    EXPECT_EQ(read->error4, 0);
    EXPECT_EQ(read->error6, EPERM);
    auto otherVersion = hello;
    // Byte 1 carries the protocol version, so any other version is refused. So is a hello one byte
    // short.
    otherVersion[1] = EchoProtocolVersion + 1;
    EXPECT_FALSE(DecodeHello(otherVersion));
    EXPECT_FALSE(DecodeHello(std::span(hello).first(EchoHelloSize - 1)));

    // An IPv6 error with a zoned link-local destination. Only the 41000 ns gap between sent and
    // received is compared, not the raw times.
    EchoEvent error;
    error.kind = EchoRecordKind::Error;
    error.family = AF_INET6;
    error.type = 3;
    error.ttl = 62;
    error.sequence = 7;
    error.source = *Address::Parse("fd77:1::1");
    error.destination = *Address::Parse("fe80::9%2");
    error.sentNs = 1'700'000'000'123'456'789;
    error.receivedNs = error.sentNs + 41'000;
    EchoEvent reply;
    reply.family = AF_INET;
    reply.dataSize = 32000;
    reply.source = Loopback4;
    // The destination belongs to the other family, so it is not written; it reads back as the IPv4
    // zero address.
    reply.destination = *Address::Parse("::1");  // of another family: left out
    // No family is set, and it reads back as AF_UNSPEC. The refusal travels in the error field.
    EchoEvent refused;
    refused.kind = EchoRecordKind::Refused;
    refused.error = std::int32_t(EchoRefusal::Ttl);

    std::vector<std::uint8_t> message;
    for (const EchoEvent& event : {error, reply, refused})
        AppendEvent(message, event);
    ASSERT_EQ(RecordCount(message, EchoEventSize), 3u);
    std::vector<EchoEvent> back(3);
    for (std::size_t i = 0; i < 3; ++i) {
        // Each event is decoded from its own EchoEventSize slice of the message, at offset i times
        // the size.
        ASSERT_TRUE(DecodeEvent(
            std::span(message).subspan(i * EchoEventSize).first<EchoEventSize>(), back[i]));
    }
    EXPECT_EQ(back[0].kind, EchoRecordKind::Error);
    EXPECT_EQ(back[0].type, 3);
    EXPECT_EQ(back[0].ttl, 62);
    EXPECT_EQ(back[0].sequence, 7);
    EXPECT_EQ(back[0].source, error.source);
    EXPECT_EQ(back[0].destination, error.destination);
    EXPECT_EQ(back[0].receivedNs - back[0].sentNs, 41'000);
    EXPECT_EQ(back[1].dataSize, 32000);
    EXPECT_EQ(back[1].source, Loopback4);
    EXPECT_EQ(back[1].destination, Address::Ipv4(0));
    EXPECT_EQ(back[2].family, AF_UNSPEC);
    EXPECT_EQ(EchoRefusal(back[2].error), EchoRefusal::Ttl);

    // What no helper of ours writes: an unknown kind, a reply without a family.
    message[0] = 0x7f;
    // The third record was the refused event, which has no family. Relabelled as a reply, it
    // becomes a reply without a family, and decoding rejects it.
    message[2 * EchoEventSize] = std::uint8_t(EchoRecordKind::Reply);
    EchoEvent ignored;
    EXPECT_FALSE(DecodeEvent(std::span(message).first<EchoEventSize>(), ignored));
    EXPECT_FALSE(
        DecodeEvent(std::span(message).subspan(2 * EchoEventSize).first<EchoEventSize>(), ignored));
}

}  // namespace
}  // namespace sondrel::net
