#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sondrel::lab {

// A host that answers echo requests after a set delay, where the kernel has no delay emulation:
// the test's delay-responder program (tests/lab/responder) runs in one namespace of a lab
// behind a TUN device, and that namespace routes the given prefixes to the device. Whoever
// sends from elsewhere must route them to that namespace (the lab's client already sends all
// of 10.77.0.0/16 and fd77::/16 to its router). The delays are the program's own rules,
// "ADDRESS=MS" or "ADDRESS=FROM-TO" (uniformly random, in milliseconds); other addresses of the
// prefixes stay silent. Stopped, with its device and routes, when this goes.
//
//   DelayResponder slow(lab.name(LabNetwork::Node::Router), {"10.77.9.0/24", "fd77:9::/64"},
//                       {"10.77.9.1=0.3", "10.77.9.2=25", "10.77.9.3=10-60"});
//   ASSERT_TRUE(slow.ok()) << slow.error().toStdString();
//   ... probe ...
//   for (const DelayResponder::Reply& r : slow.replies("10.77.9.3")) ... r.heldUs() ...
//   slow.setDelays({"10.77.9.2=40"});     // slower from the next request on
class DelayResponder {
  public:
    // One answered request as the responder's capture on its device saw it: when the request
    // reached the device and when the reply left it (the kernel's moments, CLOCK_REALTIME ns).
    struct Reply {
        QString target, source;
        int id = 0, sequence = 0;
        qint64 requestNs = 0, replyNs = 0;
        double heldUs() const { return double(replyNs - requestNs) / 1000.0; }
    };

    static QString program();

    DelayResponder(const QString& netns, const QStringList& prefixes, const QStringList& rules,
                   const QString& device = QStringLiteral("dly0"), quint64 seed = 1);
    ~DelayResponder();
    DelayResponder(const DelayResponder&) = delete;
    DelayResponder& operator=(const DelayResponder&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Changes or adds delays while it runs, from the next request on ("ADDRESS=MS"); true once
    // the responder has taken every one.
    bool setDelays(const QStringList& rules);

    // The replies recorded so far, in the order they left; only those to `target` when given.
    QList<Reply> replies(const QString& target = {}) const;

  private:
    bool start(const QStringList& rules, quint64 seed);
    bool route(const QStringList& prefixes);
    QByteArray readLine();
    QString recordPath() const { return folder_.filePath(QStringLiteral("replies")); }

    QString netns_, device_, error_;
    QTemporaryDir folder_;
    QProcess process_;
};

}  // namespace sondrel::lab
