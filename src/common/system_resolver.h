#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>

#include "common/resolver.h"

namespace sondrel {

// What one look-up of a name for one address family gave: the getaddrinfo error (0 for
// none) and the text of its first address of that family (empty when there is none).
struct FamilyLookup {
    int error = 0;
    QString address;
};

// A name's first IPv4 address; when the name has no IPv4 address, its first IPv6 address.
// `lookUp` is asked for AF_INET first and for AF_INET6 only when that found no address
// because the name has none (not when the name service failed).
QString ResolveIpv4ThenIpv6(const std::function<FamilyLookup(int family)>& lookUp);

// Name resolution through the system resolver (getaddrinfo, so /etc/hosts and DNS as the
// machine is set up) and the local address from the interface list.
class SystemResolver final : public Resolver {
  public:
    static constexpr int MaxParallel = 16;

    SystemResolver();
    // Waits for look-ups still running; their `done` is then never called.
    ~SystemResolver() override;

    // The first IPv4 address, else the first IPv6 address (canonical text, with "%" and the
    // interface when the answer is scoped). A text with a colon is only read as a numeric
    // IPv6 address, never looked up.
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
