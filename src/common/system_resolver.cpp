#include "common/system_resolver.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <memory>

#include "common/local_address.h"

namespace sondrel {

namespace {

// The text of an address of a look-up: dotted IPv4, or canonical IPv6 with "%" and the
// interface of a scoped (link-local) answer.
QString AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? QString::fromLatin1(text)
                                                                    : QString();
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
        return {};
    QString result = QString::fromLatin1(text);
    if (in6->sin6_scope_id != 0) {
        char name[IF_NAMESIZE] = {};
        result += QLatin1Char('%') + (if_indextoname(in6->sin6_scope_id, name)
                                          ? QString::fromLatin1(name)
                                          : QString::number(in6->sin6_scope_id));
    }
    return result;
}

// One getaddrinfo call for one family: its error and its first address.
FamilyLookup LookUp(const QByteArray& name, int family, int flags) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    FamilyLookup result;
    result.error = getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (result.error != 0 || list == nullptr)
        return result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == family) {
            result.address = AddressText(entry->ai_addr);
            break;
        }
    }
    freeaddrinfo(list);
    return result;
}

}  // namespace

QString ResolveIpv4ThenIpv6(const std::function<FamilyLookup(int family)>& lookUp) {
    const FamilyLookup ipv4 = lookUp(AF_INET);
    if (!ipv4.address.isEmpty())
        return ipv4.address;
    // Only a name that exists without an IPv4 address is asked again: after a failure of the
    // name service (EAI_AGAIN, EAI_FAIL) a second question would only wait as long again.
    const bool noIpv4 = ipv4.error == 0 || ipv4.error == EAI_NONAME || ipv4.error == EAI_NODATA ||
                        ipv4.error == EAI_ADDRFAMILY;
    return noIpv4 ? lookUp(AF_INET6).address : QString();
}

SystemResolver::SystemResolver() {
    pool_.setMaxThreadCount(MaxParallel);
}

SystemResolver::~SystemResolver() {
    pool_.waitForDone();
    // owner_ goes next and takes the delivery objects with it, so queued deliveries lapse.
}

QString SystemResolver::hostNameToAddress(const QString& name) {
    const QByteArray bytes = name.toUtf8();
    if (bytes.isEmpty() || bytes.contains('\0'))
        return {};
    // A text with a colon is an IPv6 address or nothing; it is never handed to the name
    // service.
    if (bytes.contains(':'))
        return LookUp(bytes, AF_INET6, AI_NUMERICHOST).address;
    return ResolveIpv4ThenIpv6([&bytes](int family) { return LookUp(bytes, family, 0); });
}

QString SystemResolver::localHostAddress() {
    return FirstLocalIpv4Address();
}

void SystemResolver::resolveMany(const QStringList& names, std::function<void(Resolved)> done) {
    struct Batch {
        QMutex mutex;
        Resolved result;
        qsizetype left = 0;
        std::function<void(Resolved)> done;
        QObject* deliverer = nullptr;
    };
    auto batch = std::make_shared<Batch>();
    batch->done = std::move(done);
    // Delivery goes through an object of the calling thread, deleted once it has delivered.
    batch->deliverer = new QObject(QThread::currentThread() == owner_.thread() ? &owner_ : nullptr);
    auto deliver = [batch] {
        QObject* deliverer = batch->deliverer;
        QMetaObject::invokeMethod(
            deliverer,
            [batch, deliverer] {
                const Resolved result = batch->result;
                auto callback = std::move(batch->done);
                deliverer->deleteLater();
                callback(result);
            },
            Qt::QueuedConnection);
    };
    QStringList distinct = names;
    distinct.removeDuplicates();
    batch->left = distinct.size();
    if (distinct.isEmpty()) {
        deliver();
        return;
    }
    for (const QString& name : distinct) {
        pool_.start([this, batch, name, deliver] {
            const QString address = hostNameToAddress(name);
            QMutexLocker lock(&batch->mutex);
            batch->result.insert(name, address);
            if (--batch->left == 0)
                deliver();
        });
    }
}

}  // namespace sondrel
