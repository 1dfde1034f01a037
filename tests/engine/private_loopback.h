#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace sondrel::testing {

// A network namespace of the test program's own: loopback only, ICMP datagram sockets
// allowed for every group. Needs root. Sockets opened, and programs started, while inside()
// runs belong to it for good.
class PrivateLoopback {
  public:
    // The one the tests share.
    static PrivateLoopback* get() {
        static PrivateLoopback* made = make();
        return made;
    }
    // Another one, for tests that change it; null without root.
    static PrivateLoopback* make() {
        if (geteuid() != 0)
            return nullptr;
        int fd = -1;
        std::thread([&fd] {
            if (::unshare(CLONE_NEWNET) != 0)
                return;
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            strcpy(request.ifr_name, "lo");
            ::ioctl(s, SIOCGIFFLAGS, &request);
            request.ifr_flags |= IFF_UP;
            ::ioctl(s, SIOCSIFFLAGS, &request);
            ::close(s);
            writeFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647");
            fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        }).join();
        if (fd < 0)
            return nullptr;
        auto* made = new PrivateLoopback;
        made->fd_ = fd;
        return made;
    }
    template <typename F>
    void inside(F&& f) {
        const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::setns(fd_, CLONE_NEWNET), 0);
        f();
        ASSERT_EQ(::setns(original, CLONE_NEWNET), 0);
        ::close(original);
    }

  private:
    static void writeFile(const char* path, const char* text) {
        const int fd = ::open(path, O_WRONLY);
        if (fd < 0)
            return;
        [[maybe_unused]] auto n = ::write(fd, text, strlen(text));
        ::close(fd);
    }
    int fd_ = -1;
};

}  // namespace sondrel::testing
