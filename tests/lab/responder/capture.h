#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "echo_packets.h"

namespace delay_responder {

// The device's echo traffic as a packet socket on it sees it, each packet with the kernel's
// moment (CLOCK_REALTIME, ns): a request as it is handed to the device, a reply as it is taken
// from it. The responder's own waking and writing fall between the two; the path beyond the
// device does not.
class Capture {
  public:
    Capture() = default;
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool open(const std::string& device);
    int fd() const { return fd_; }

    // Reads what has been captured. Each reply whose request was seen is a line of `record`:
    //   TARGET SOURCE ID SEQUENCE REQUEST_NS REPLY_NS
    void read(std::FILE* record);

  private:
    void seen(const EchoPacket& echo, std::int64_t at, std::FILE* record);

    int fd_ = -1;
    std::map<EchoKey, std::int64_t> requests_;  // requests not answered yet
};

}  // namespace delay_responder
