#pragma once

// What the tests of the tracert program in the trace lab share: the program, the user without
// rights, and the matching of its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "lab/lab_fixture.h"
#include "lab/tracert_lab.h"

namespace sondrel::lab {

inline const QString Tracert = QStringLiteral(SONDREL_BINARY_DIR "/src/tracert");
inline const QStringList AsNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                     QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups")};

// One answered probe: below 1 ms, or a few milliseconds in "%5d ms ".
inline const QString Answered =
    QStringLiteral("(?:   <1 毫秒|    \\d ms |   \\d\\d ms |  \\d\\d\\d ms )");
inline const QString Unanswered = QStringLiteral("    *        *        *    ");

inline QString answeredHop(int hop, const QString& node) {
    return QStringLiteral("^%1 %2{3} %3$")
        .arg(hop, 3)
        .arg(Answered, QRegularExpression::escape(node));
}

// A hop that reports an error: the router's limit on such errors may leave some probes
// unanswered, never all of them.
inline QString reportingHop(int hop, const QString& node, const QString& report) {
    return QStringLiteral("^%1 (?=.*(?:毫秒| ms ))(?:%2|    \\*    ){3} %3  报告: %4$")
        .arg(hop, 3)
        .arg(Answered, QRegularExpression::escape(node), QRegularExpression::escape(report));
}

inline QString silentHop(int hop) {
    return QStringLiteral("%1 ").arg(hop, 3) + Unanswered + QStringLiteral(" 请求超时。");
}

inline QStringList texts(const TracertLab::Result& result) {
    QStringList out;
    for (const TracertLab::Line& line : result.lines)
        out << line.text;
    return out;
}

// Checks a whole output: the header block, one pattern per hop line, the closing block.
inline void expectTrace(const TracertLab::Result& result, const QString& header,
                        const QStringList& hopPatterns) {
    ASSERT_TRUE(result.finished) << result.out.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, QByteArray());
    const QStringList lines = texts(result);
    ASSERT_EQ(lines.size(), 3 + hopPatterns.size() + 2) << result.out.toStdString();
    EXPECT_EQ(lines.mid(0, 3), QStringList({QString(), header, QString()}));
    for (qsizetype i = 0; i < hopPatterns.size(); ++i) {
        const QString& line = lines[3 + i];
        EXPECT_TRUE(QRegularExpression(hopPatterns[i]).match(line).hasMatch())
            << "line " << line.toStdString() << "\n  pattern " << hopPatterns[i].toStdString();
    }
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({QString(), QStringLiteral("跟踪完成。")}));
    EXPECT_TRUE(result.out.endsWith("\n跟踪完成。\n"));
}

// The lab is ready and the program built; no name service daemon that would answer from
// outside the lab.
#define TRACERT_LAB_READY()                                                      \
    do {                                                                         \
        LabFixture::SetUp();                                                     \
        if (IsSkipped() || HasFatalFailure())                                    \
            return;                                                              \
        ASSERT_TRUE(QFileInfo(Tracert).isExecutable())                           \
            << Tracert.toStdString() << " is missing: build the tracert target"; \
        ASSERT_FALSE(QFile::exists(QStringLiteral("/run/nscd/socket")));         \
    } while (false)

enum class TracePath { Datagram, Raw };

// tracert run in the lab's client over one kind of socket: the datagram one as user nobody,
// whom ping_group_range lets in, or the raw one as root, with ping_group_range shut.
class TracertPathFixture : public LabFixture<::testing::TestWithParam<TracePath>, TracertLab> {
  protected:
    void SetUp() override {
        TRACERT_LAB_READY();
        if (GetParam() == TracePath::Datagram) {
            if (!runnableByOthers(Tracert))
                GTEST_SKIP() << "user nobody cannot reach " << Tracert.toStdString();
            ASSERT_TRUE(lab().setSysctl(TracertLab::Node::Client, "net.ipv4.ping_group_range",
                                        "0 2147483647"));
            prefix_ = AsNobody;
        } else {
            ASSERT_EQ(geteuid(), 0u);
            ASSERT_TRUE(
                lab().setSysctl(TracertLab::Node::Client, "net.ipv4.ping_group_range", "1 0"));
        }
    }
    TracertLab::Result trace(const QStringList& arguments, int timeoutMs = 30000) const {
        return lab().runInClient(prefix_ + QStringList{Tracert} + arguments, timeoutMs);
    }
    QStringList prefix_;

  public:
    static std::string pathName(const ::testing::TestParamInfo<TracePath>& param) {
        return param.param == TracePath::Datagram ? "Datagram" : "Raw";
    }
};

}  // namespace sondrel::lab
