#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "common/resolver.h"

namespace sondrel {

// One address a look-up answered with: its family (AF_INET or AF_INET6) and its text.
struct LookupAnswer {
    int family = 0;
    QString address;
};

// The first IPv4 address among the answers; when there is none, the first IPv6 address.
QString PreferredAddress(const QList<LookupAnswer>& answers);

// Name resolution through the system resolver (getaddrinfo, so /etc/hosts and DNS as the
// machine is set up) and the local address from the interface list.
class SystemResolver final : public Resolver {
  public:
    static constexpr int MaxParallel = 16;

    SystemResolver();
    // Waits for look-ups still running; their `done` is then never called.
    ~SystemResolver() override;

    // The first IPv4 address, else the first IPv6 address (canonical text, with "%" and the
    // interface when the answer is scoped), from one look-up of both families. A text with a
    // colon is only read as a numeric IPv6 address, never looked up.
    QString hostNameToAddress(const QString& name) override;
    // First interface that is up, not loopback and has an IPv4 address, in the system's order.
    QString localHostAddress() override;
    // Resolves the names on up to MaxParallel worker threads; `done` runs later on the thread
    // that called, from its event loop, with every distinct name in the result.
    void resolveMany(const QStringList& names, std::function<void(Resolved)> done) override;

  private:
    QObject owner_;  // parent of the per-call delivery objects; declared before the pool
    QThreadPool pool_;
};

}  // namespace sondrel
