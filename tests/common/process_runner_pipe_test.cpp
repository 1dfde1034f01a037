#include <gtest/gtest.h>
#include <signal.h>

#include "common/process_runner.h"
#include "support/spin.h"

namespace sondrel {
namespace {

using testing::spinUntil;

// The pipe of Chunks ends when its last writer closes it: the end of the output comes first,
// the end of the run once the program has ended too, whatever order the two come in.
TEST(ProcessRunnerPipe, TheOutputEndsWithItsLastWriterAndTheRunAfterIt) {
    SystemProcessRunner runner{QString()};
    const struct {
        QString script;
        QByteArray output;
    } cases[] = {{"(sleep 0.3; echo late) & echo early; exit 4", "early\nlate\n"},
                 {"echo gone; exec >&- 2>&-; sleep 0.3; exit 4", "gone\n"}};
    for (const auto& c : cases) {
        QByteArray output;
        QStringList order;
        ProcessOptions options;
        options.output = ProcessOptions::Output::Chunks;
        options.onChunk = [&output](const QByteArray& chunk) { output += chunk; };
        options.onOutputEnd = [&order] { order << "output"; };
        ProcessEnd end;
        options.onEnd = [&](const ProcessEnd& how) {
            order << "end";
            end = how;
        };
        auto child = runner.start("/bin/sh", {"-c", c.script}, options);
        ASSERT_TRUE(spinUntil([&order] { return order.size() == 2; })) << c.script.toStdString();
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(order, QStringList({"output", "end"}));
        EXPECT_TRUE(end.exitedWith(4));
    }
}

// A child gets the signals as a shell would hand them on, whatever this program ignores or
// blocks.
TEST(ProcessRunnerPipe, AChildStartsWithNoSignalIgnoredOrBlocked) {
    SystemProcessRunner runner{QString()};
    const auto previous = ::signal(SIGINT, SIG_IGN);
    QByteArray status;
    ProcessOptions options;
    options.output = ProcessOptions::Output::Chunks;
    options.onChunk = [&status](const QByteArray& chunk) { status += chunk; };
    bool ended = false;
    options.onEnd = [&ended](const ProcessEnd&) { ended = true; };
    auto child = runner.start("/bin/grep", {"^Sig[IB][gl][nk]:", "/proc/self/status"}, options);
    ASSERT_TRUE(spinUntil([&ended] { return ended; }));
    ::signal(SIGINT, previous);
    // None blocked; of the ignored ones, those this program catches or ignores are at their
    // defaults (what the test's own starter ignored may stay ignored, as a shell leaves it).
    const QList<QByteArray> lines = status.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << status.toStdString();
    EXPECT_EQ(lines[0], "SigBlk:\t0000000000000000");
    const quint64 ignored = lines[1].mid(lines[1].indexOf('\t') + 1).toULongLong(nullptr, 16);
    for (const int number : {SIGINT, SIGTERM, SIGPIPE})
        EXPECT_EQ(ignored & (quint64(1) << (number - 1)), 0u) << number;
}

}  // namespace
}  // namespace sondrel
