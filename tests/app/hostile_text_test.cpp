// The real program given hostile text: targets with line breaks and control characters on the
// command line and in the list file, and a host name that is not UTF-8. The name comes from a
// hosts file bind-mounted in a mount namespace of the run's own.
#include <QJsonDocument>
#include <QJsonObject>

#include "common/printable_text.h"
#include "support/program_sandbox.h"
#include "trace/tracert_path.h"

namespace sondrel::testing {
namespace {

constexpr int NoNamespace = 97;

class HostileText : public ProgramRun {
  protected:
    // The program run; with `hosts`, that file is /etc/hosts for the run. False (the test
    // skipped) where no mount namespace can be made.
    bool runIsolated(const QStringList& arguments, Result* r, const QByteArray& hosts = {}) {
        QStringList inside;
        if (!hosts.isEmpty()) {
            QFile file(data.filePath("hosts"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(hosts) == hosts.size());
            inside << QStringLiteral("mount --bind '%1' /etc/hosts || exit %2")
                          .arg(file.fileName())
                          .arg(NoNamespace);
        }
        prepareInside(inside, !hosts.isEmpty());
        *r = run(arguments);
        if (r->exitCode == NoNamespace) {
            [] { GTEST_SKIP() << "no mount namespace can be made here"; }();
            return false;
        }
        return true;
    }
};

// A forged reply line after LF, CR or NEL, or a terminal escape, in the target of --console,
// --trace and --scan: refused with the invalid item message, the character shown as "_";
// nothing is probed, and no line of stdout is forged.
TEST_F(HostileText, ATargetWithALineBreakOrControlCharacterIsRefused) {
    const QString forged = QStringLiteral("FAKE 回覆 10.77.9.9  bytes=32  时间=1ms  TTL=64  ok");
    for (const QString& target : {"::1\n" + forged, "127.0.0.1\r" + forged,
                                  QStringLiteral("127.0.0.1\x1b[2J"), "localhost\u0085" + forged}) {
        for (const QStringList& arguments :
             {QStringList{"--console", target + ";10;32;500;1;1"},
              QStringList{"--trace", target + ";2;;500;0"}, QStringList{"--scan", target}}) {
            Result r;
            if (!runIsolated(arguments, &r))
                return;
            const std::string shown = arguments.join(' ').toStdString();
            EXPECT_NE(r.exitCode, 0) << shown;
            EXPECT_FALSE(r.out.join('\n').contains("FAKE")) << shown;
            EXPECT_TRUE(r.err.contains(QStringLiteral(" IP 项无效'") + PrintableText(target)))
                << shown << ": " << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dataFolder() + "Quibbet_DB3.txt"));
}

// List entries whose target holds a control character are skipped and the file is kept byte for
// byte; a title's ESC reaches the reply lines, the run log and the target table as "_".
TEST_F(HostileText, ListEntriesWithControlCharactersNeverSplitALine) {
    requireEcho();
    const QByteArray list =
        "At\x1bitle,127.0.0.1\r\nAesc,127.0.0.2\x1b[2J\r\n"
        "Bnel,127.0.0.3,host\xc2\x85name\r\n \r\n";
    QFile file(dataFolder() + "Quibbet_DB1.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(list) == list.size());
    file.close();
    Result r;
    if (!runIsolated({"--console", "/0/1/2/;10;32;500;2;1"}, &r))
        return;
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), list);
    QFile table(dataFolder() + "Quibbet_DB4.txt"), log(dataFolder() + "Quibbet_DB3.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly) && log.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll(), "127.0.0.1,t_itle\r\n");
    EXPECT_EQ(log.readAll().count('\n'), 3);  // the header and two probes
    EXPECT_FALSE(r.out.join('\n').contains('\x1b'));
}

// A hop named "inv\xff\xfeutf" in /etc/hosts: tracert writes the name with its bytes as "\xNN",
// so the page keeps "<1 毫秒" and shows the name as the text inv\xFF\xFEutf, in text and JSON.
TEST_F(HostileText, ANameThatIsNotUtf8ShowsEscapedAndTheLineKeepsItsText) {
    requireEcho();
    if (!QFileInfo(TracertProgramPathIn(SONDREL_BINARY_DIR "/src", BuildOutputFolder()))
             .isExecutable())
        GTEST_SKIP() << "no tracert built";
    const QByteArray hosts = "127.0.0.1\tinv\xff\xfeutf\n::1\tlocalhost\n";
    const QString hop = QStringLiteral("<1 毫秒 inv\\xFF\\xFEutf [127.0.0.1]");
    Result r;
    if (!runIsolated({"--trace", "127.0.0.1;2;;1000;1"}, &r, hosts))
        return;
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.filter(hop).size(), 1) << r.out.join('\n').toStdString();
    if (!runIsolated({"--trace", "127.0.0.1;2;;1000;1", "--json"}, &r, hosts))
        return;
    QStringList texts;
    for (const QString& line : r.out)
        texts << QJsonDocument::fromJson(line.toUtf8()).object()["text"].toString();
    EXPECT_EQ(texts.filter(hop).size(), 1) << r.out.join('\n').toStdString();
}

}  // namespace
}  // namespace sondrel::testing
