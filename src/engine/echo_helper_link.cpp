#include "engine/echo_helper_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>

namespace sondrel {

namespace {

// How long a helper whose channel we closed may take to end before it is killed.
constexpr int EndWaitMs = 2000;

// Starts `program` with `childEnd` as its descriptor 3, /dev/null as its standard input and
// output, our standard error, no other descriptor, an empty environment, no blocked signal
// and every signal at its default. Returns 0 or the errno.
int Spawn(const QByteArray& program, int childEnd, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, net::EchoHelperChannelFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, net::EchoHelperChannelFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {const_cast<char*>(program.constData()), nullptr};
    char* environment[] = {nullptr};
    const int error =
        ::posix_spawn(pid, program.constData(), &actions, &attributes, arguments, environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Waits for the helper to end after its channel closed; kills it if it does not.
void Collect(pid_t pid) {
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd watched{handle, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watched, 1, EndWaitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            ::kill(pid, SIGKILL);
        ::close(handle);
    }
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

EchoHelperLink::~EchoHelperLink() {
    stop();
}

int EchoHelperLink::start(const QString& program, int helloMs) {
    stop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return errno;
    int childEnd = ends[1];
    if (childEnd == net::EchoHelperChannelFd) {
        // dup2 onto itself would leave the close-on-exec flag set.
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, net::EchoHelperChannelFd + 1);
        ::close(ends[1]);
    }
    const int error = childEnd < 0 ? EMFILE : Spawn(QFile::encodeName(program), childEnd, &pid_);
    if (childEnd >= 0)
        ::close(childEnd);
    if (error != 0) {
        ::close(ends[0]);
        pid_ = 0;
        return error;
    }
    fd_ = ends[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const int helloError = awaitHello(helloMs);
    if (helloError != 0)
        stop();
    return helloError;
}

int EchoHelperLink::awaitHello(int helloMs) {
    QElapsedTimer clock;
    clock.start();
    pollfd watched{fd_, POLLIN, 0};
    for (;;) {
        const int left = int(std::max<qint64>(helloMs - clock.elapsed(), 0));
        const int ready = ::poll(&watched, 1, left);
        if (ready > 0)
            break;
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
    std::array<std::uint8_t, net::EchoHelloSize + 1> buffer{};
    const ssize_t length = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (length <= 0)
        return EPERM;  // it ended without a word: it refused to run
    const std::size_t kept = std::min(std::size_t(length), buffer.size());
    const std::optional<net::EchoHello> hello = net::DecodeHello({buffer.data(), kept});
    if (!hello)
        return EPROTO;
    hello_ = *hello;
    return 0;
}

void EchoHelperLink::stop() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (pid_ > 0)
        Collect(pid_);
    pid_ = 0;
    ended_ = false;
    hello_ = {};
    batch_.clear();
    backlog_.clear();
}

void EchoHelperLink::queue(const net::EchoHelperRequest& request) {
    net::AppendRequest(batch_, request);
    if (batch_.size() >= net::EchoMaxRecords * net::EchoRequestSize)
        flush();
}

bool EchoHelperLink::flush() {
    while (!backlog_.empty() && alive()) {
        if (!sendMessage(backlog_.front()))
            break;
        backlog_.pop_front();
    }
    if (!alive()) {
        backlog_.clear();
        batch_.clear();
        return true;
    }
    if (batch_.empty())
        return backlog_.empty();
    if (backlog_.empty() && sendMessage(batch_)) {
        batch_.clear();
        return true;
    }
    backlog_.push_back(std::move(batch_));
    batch_ = {};
    return false;
}

// True when the message went, or can never go (the channel failed); false when the channel
// has no room now.
bool EchoHelperLink::sendMessage(std::vector<std::uint8_t>& message) {
    if (::send(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        return true;
    if (WouldBlock(errno))
        return false;
    ended_ = true;
    return true;
}

EchoHelperLink::Read EchoHelperLink::read(std::vector<net::EchoEvent>& events) {
    if (!alive())
        return Read::Ended;
    incoming_.resize(net::EchoMaxRecords * net::EchoEventSize + 1);
    const ssize_t length =
        ::recv(fd_, incoming_.data(), incoming_.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (length < 0 && WouldBlock(errno))
        return Read::Empty;
    const std::size_t size = std::size_t(std::max<ssize_t>(length, 0));
    const std::span<const std::uint8_t> message(incoming_.data(), size);
    const std::size_t count =
        size > incoming_.size() ? 0 : net::RecordCount(message, net::EchoEventSize);
    // The helper ended, or sent what no helper of ours sends.
    ended_ = count == 0;
    for (std::size_t i = 0; i < count && !ended_; ++i) {
        net::EchoEvent event;
        ended_ = !net::DecodeEvent(
            message.subspan(i * net::EchoEventSize).first<net::EchoEventSize>(), event);
        if (!ended_)
            events.push_back(event);
    }
    return ended_ ? Read::Ended : Read::Events;
}

}  // namespace sondrel
