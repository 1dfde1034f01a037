// sondrel-echo: the ping test's echo requests where the program itself may not open an ICMP
// socket. Started by the program with one end of a socketpair as descriptor 3 and an empty
// environment. As the installed copy, root's and granted cap_net_raw, it opens a raw ICMP
// and a raw ICMPv6 socket, drops every capability at once, says hello, and then sends the
// program's echo requests and hands back what answers them (net/echo_helper_protocol.h) until
// the program closes its end or ends. It takes no arguments, reads no environment and loads
// nothing.

#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/echo_helper/echo_server.h"
#include "net/echo_helper_protocol.h"
#include "net/icmp_socket.h"
#include "net/parent_death.h"
#include "net/privilege.h"

namespace {

using namespace sondrel;

constexpr int Channel = net::EchoHelperChannelFd;

int Fail(const std::string& description) {
    std::fprintf(stderr, "%s: %s\n", net::EchoHelperProgramName, description.c_str());
    return 1;
}

int SocketOption(int option) {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(Channel, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

// Descriptor 3 is a socketpair made by our parent: a helper started any other way, or whose
// parent has already gone (and so cannot be followed by the death signal), serves nobody.
bool ChannelFromParent() {
    if (SocketOption(SO_DOMAIN) != AF_UNIX || SocketOption(SO_TYPE) != SOCK_SEQPACKET)
        return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(Channel, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.pid == ::getppid();
}

// The raw socket of one family, filtered to echo replies with `identifier` and the errors
// that can quote our requests. Returns 0 or the errno.
int OpenRaw(net::IcmpSocket& socket, int family, std::uint16_t identifier) {
    net::SocketSetup setup;
    setup.family = family;
    setup.type = net::SocketType::Raw;
    setup.receiveBuffer = 1 << 20;
    setup.rawIdentifier = identifier;
    return socket.open(setup);
}

std::uint16_t RandomIdentifier() {
    std::uint16_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != sizeof value)
        value = std::uint16_t(::getpid());
    return value;
}

bool SendHello(const net::EchoHello& hello) {
    const auto record = net::EncodeHello(hello);
    return ::send(Channel, record.data(), record.size(), MSG_NOSIGNAL) == ssize_t(record.size());
}

}  // namespace

int main(int argc, char**) {
    if (argc > 1)
        return Fail("takes no arguments: sondrel starts it for the ping test");
    std::string why;
    if (!net::MayUsePrivilege(&why))
        return Fail(why);
    // The right to send raw packets must not outlive the program that asked for it.
    net::EndWithParent();
    if (!ChannelFromParent())
        return Fail("descriptor 3 is not the socketpair of the program that started it");

    net::IcmpSocket socket4;
    net::IcmpSocket socket6;
    net::EchoHello hello;
    hello.identifier4 = RandomIdentifier();
    hello.identifier6 = std::uint16_t(hello.identifier4 + 1);
    hello.error4 = OpenRaw(socket4, AF_INET, hello.identifier4);
    hello.error6 = OpenRaw(socket6, AF_INET6, hello.identifier6);
    if (const int error = net::DropAllCapabilities(); error != 0)
        return Fail(std::string("cannot drop its capabilities: ") + std::strerror(error));
    if (net::HoldsCapabilities())
        return Fail("still holds capabilities after dropping them");

    if (!SendHello(hello) || !socket4.isOpen())
        return 0;  // the hello told the program why
    echo_helper::EchoServer(Channel, socket4, socket6).run();
    return 0;
}
