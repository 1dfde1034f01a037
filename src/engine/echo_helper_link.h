#pragma once

#include <sys/types.h>

#include <QString>
#include <deque>
#include <vector>

#include "net/echo_helper_protocol.h"

namespace sondrel {

// The program's end of the echo helper (sondrel-echo): starts it, reads its hello, sends it
// requests and reads back its events (net/echo_helper_protocol.h). Never blocks once started:
// requests the channel cannot take at once wait in a backlog until it is writable again.
//
// The helper dies with the thread that started it (the parent death signal follows the
// thread): start it from the thread that keeps the link, the main thread in the program.
class EchoHelperLink {
  public:
    EchoHelperLink() = default;
    // Closes the channel, which ends the helper, and collects it.
    ~EchoHelperLink();
    EchoHelperLink(const EchoHelperLink&) = delete;
    EchoHelperLink& operator=(const EchoHelperLink&) = delete;

    // Starts `program` (started by exactly this path, with an empty environment, nothing on
    // its standard input and output, the channel as descriptor 3 and no other descriptor of
    // ours) and waits up to `helloMs` for its hello. Returns 0, or the errno that says why
    // not: the one of the start, EPERM when the helper ended without a hello (it refused to
    // run, and said why on the standard error), ETIMEDOUT, or EPROTO for a hello of another
    // protocol version.
    int start(const QString& program, int helloMs = 5000);

    const net::EchoHello& hello() const { return hello_; }
    int fd() const { return fd_; }
    pid_t pid() const { return pid_; }
    // False once the helper has ended or its channel failed.
    bool alive() const { return fd_ >= 0 && !ended_; }

    // Adds one request (checked with net::CheckRequest) to the batch; a full batch is sent.
    void queue(const net::EchoHelperRequest& request);
    // Sends the batch. False when part of it waits for the channel to be writable.
    bool flush();
    bool hasBacklog() const { return !backlog_.empty(); }

    enum class Read { Events, Empty, Ended };
    // Reads one message of events (appended to `events`) without waiting.
    Read read(std::vector<net::EchoEvent>& events);

  private:
    bool sendMessage(std::vector<std::uint8_t>& message);
    int awaitHello(int helloMs);
    void stop();

    int fd_ = -1;
    pid_t pid_ = 0;
    bool ended_ = false;
    net::EchoHello hello_;
    std::vector<std::uint8_t> batch_;
    std::deque<std::vector<std::uint8_t>> backlog_;
    std::vector<std::uint8_t> incoming_;
};

}  // namespace sondrel
