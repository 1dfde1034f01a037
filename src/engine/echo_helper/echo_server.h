#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net/echo_helper_protocol.h"
#include "net/icmp_socket.h"

namespace sondrel::echo_helper {

// The helper's work once its sockets are open and its capabilities gone: takes requests from
// the channel, sends them as echo requests on the raw socket of their family, and hands back
// every answer the raw sockets' filters let through, with the time the request went out and
// the time the kernel received the answer. Everything that is waiting is read in one go per
// wake-up, and the events of one go leave together.
class EchoServer {
  public:
    // `channel` is the program's socketpair; a socket that did not open is left alone.
    EchoServer(int channel, net::IcmpSocket& socket4, net::IcmpSocket& socket6);

    // Serves until the channel ends (the program closed it or sent an empty message).
    void run();

  private:
    enum class Intake { Open, Ended };
    // What each socket sent in this wake-up: its answers may be waiting already.
    struct Sent {
        int v4 = 0;
        int v6 = 0;
    };
    Intake readRequests(Sent& sent);
    void serveMessage(std::span<const std::uint8_t> message, Sent& sent);
    bool sendEcho(const net::EchoHelperRequest& request);
    void readAnswers(net::IcmpSocket& socket, int most);
    void answer(const net::IcmpMessage& message, bool ipv6);
    void refuse(net::EchoRefusal reason, std::uint16_t sequence);
    void push(const net::EchoEvent& event);
    bool flush();

    int channel_;
    net::IcmpSocket& socket4_;
    net::IcmpSocket& socket6_;
    std::vector<std::uint8_t> packet_;    // ICMP header + the largest payload of 0x20
    std::vector<std::int64_t> sent4_;     // by sequence: when it went out, 0 for never
    std::vector<std::int64_t> sent6_;     // the same for ICMPv6
    std::vector<std::uint8_t> incoming_;  // one message from the program
    std::vector<std::uint8_t> outgoing_;  // events not yet sent
    bool ended_ = false;                  // the channel failed while sending
};

}  // namespace sondrel::echo_helper
