#include "common/system_resolver.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QList>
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

// The answers of one getaddrinfo call, in its order.
QList<LookupAnswer> LookUp(const QByteArray& name, int family, int flags) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    QList<LookupAnswer> answers;
    if (getaddrinfo(name.constData(), nullptr, &hints, &list) != 0 || list == nullptr)
        return answers;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            answers.append({entry->ai_family, AddressText(entry->ai_addr)});
    }
    freeaddrinfo(list);
    return answers;
}

}  // namespace

QString PreferredAddress(const QList<LookupAnswer>& answers) {
    for (const int family : {AF_INET, AF_INET6}) {
        for (const LookupAnswer& answer : answers) {
            if (answer.family == family && !answer.address.isEmpty())
                return answer.address;
        }
    }
    return {};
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
        return PreferredAddress(LookUp(bytes, AF_INET6, AI_NUMERICHOST));
    // One question for both families: a name only in the hosts file with an IPv6 address is
    // found there even while no name server answers.
    return PreferredAddress(LookUp(bytes, AF_UNSPEC, 0));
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
