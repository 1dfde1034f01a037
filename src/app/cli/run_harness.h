#pragma once

#include <QObject>
#include <functional>

namespace sondrel {

// What every run without a window shares: Ctrl+C, SIGTERM and SIGHUP call its stop; it ends
// once, with the status of its first finish; and whatever it printed is written out before its
// status is returned.
class RunHarness {
  public:
    explicit RunHarness(const std::function<void()>& stop);

    // The run has ended with `status`: the event loop ends, or is never entered when the run
    // ended while it started. Later calls change nothing.
    void finish(int status);
    bool finished() const { return status_ >= 0; }

    // Starts the run (`start` false: refused before anything ran, `refused` is returned) and
    // waits for its end.
    int run(const std::function<bool()>& start, int refused);

  private:
    QObject stopContext_;
    int status_ = -1;
};

}  // namespace sondrel
