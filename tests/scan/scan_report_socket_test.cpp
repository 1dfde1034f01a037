/*
 * Exercises both ends of the report path between scan workers and the program.
 * net::EncodeScanReport and the decoders fix the datagram layout, and ScanReportSocket receives on
 * a per-id Unix socket file and emits reportReceived. The scanner program image is written out to
 * a folder, and the worker's command line is parsed back, so both ends agree on fields and limits.
 * Datagrams go through real sockets and are delivered only while the Qt event loop is pumped, so
 * tests wait for a count of arrivals instead of checking at once.
 */
#include "scan/scan_report_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "net/scan_report_protocol.h"
#include "scan/scanner_program.h"
#include "scan/worker/scan_report.h"

namespace sondrel {
namespace {

// Sends one datagram from a fresh, unbound socket; the path is copied with its terminating NUL.
// True means only that the kernel took the datagram, not that the receiver accepted it.
bool SendDatagram(const QString& path, const std::vector<std::uint8_t>& bytes) {
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(to.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const bool sent = ::sendto(fd, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
    ::close(fd);
    return sent;
}

// Builds a datagram by hand: a 32-bit kind, a 32-bit byte count, then the text and its NUL, with
// nothing after. Unlike EncodeScanReport it adds no scan number, and the count may disagree with
// the text, which is how the tests probe the decoder.
std::vector<std::uint8_t> Raw(std::int32_t kind, std::int32_t count, const std::string& text) {
    std::vector<std::uint8_t> bytes(8 + text.size() + 1, 0);
    std::memcpy(bytes.data(), &kind, 4);
    std::memcpy(bytes.data() + 4, &count, 4);
    std::memcpy(bytes.data() + 8, text.data(), text.size());
    return bytes;
}

// Owns a temporary folder and a socket opened in it under the id 4242, and collects each report's
// text and scan number in arrival order.
struct Receiver {
    QTemporaryDir folder;
    ScanReportSocket socket;
    QStringList texts;
    QList<quint32> scans;

    Receiver() {
        QString error;
        EXPECT_TRUE(socket.open(folder.path(), QStringLiteral("4242"), &error))
            << error.toStdString();
        // The socket is also the connection's context object, so the lambda is disconnected once
        // the socket is destroyed.
        QObject::connect(&socket, &ScanReportSocket::reportReceived, &socket,
                         [this](const ScanReport& report) {
                             texts << report.text;
                             scans << report.scan;
                         });
    }
    // Lets the event loop deliver until `count` reports or refusals are in.
    void waitFor(int count) {
        // Polls in 20 ms slices for up to five seconds; refusals count towards the total, so a
        // test that expects a refused datagram does not wait out the deadline.
        QDeadlineTimer deadline(5000);
        while (texts.size() + socket.refusedCount() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST(ScanReportSocket, TakesReportsOfKindThreeThroughTheRealSocket) {
    Receiver receiver;
    // The file is named from the id given to open and placed inside the given folder.
    EXPECT_EQ(receiver.socket.path(), receiver.folder.path() + QStringLiteral("/scan-4242.sock"));
    ASSERT_TRUE(SendDatagram(receiver.socket.path(),
                             net::EncodeScanReport("3,12,64,alpha,00-1A-2B-3C-4D-5E", 77)));
    ASSERT_TRUE(SendDatagram(receiver.socket.path(), Raw(2, 5, "1,无")));  // another kind
    ASSERT_TRUE(SendDatagram(receiver.socket.path(), net::EncodeScanReport("4,无效", 4000000000u)));
    ASSERT_TRUE(SendDatagram(receiver.socket.path(), Raw(3, 9, "5,无效")));  // no scan number
    receiver.waitFor(3);
    // Reports keep their sending order and their text whole, and the kind-2 datagram leaves no
    // report.
    EXPECT_EQ(receiver.texts, QStringList({QStringLiteral("3,12,64,alpha,00-1A-2B-3C-4D-5E"),
                                           QStringLiteral("4,无效"), QStringLiteral("5,无效")}));
    // 4000000000 shows that the scan number travels as an unsigned 32-bit value; the datagram
    // without one gives 0.
    EXPECT_EQ(receiver.scans, QList<quint32>({77u, 4000000000u, 0u}));
}

TEST(ScanReportSocket, AnOversizedReportIsCutToTheBufferWithoutGarbling) {
    // 907 bytes of UTF-8 (seven ASCII bytes and 300 three-byte characters) with a claimed count of
    // 2000, far past the 255-byte limit.
    std::string text = "5,1,64,";
    for (int i = 0; i < 300; ++i)
        text += "名";
    const std::optional<ScanReport> decoded = DecodeScanReport(QByteArray(
        reinterpret_cast<const char*>(Raw(3, 2000, text).data()), qsizetype(8 + text.size() + 1)));
    ASSERT_TRUE(decoded);
    EXPECT_LE(decoded->text.toUtf8().size(), 255);
    EXPECT_TRUE(decoded->text.startsWith(QStringLiteral("5,1,64,名")));
    // The cut falls on a character boundary, so no partial character is turned into a replacement
    // character.
    EXPECT_FALSE(decoded->text.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(decoded->scan, 0u);
    // A byte count beyond the datagram takes only what came; a short header is nothing.
    const std::vector<std::uint8_t> short_ = Raw(3, 200, "7,无效");
    // 17 bytes is the whole datagram: 8 of header, 8 of text and the NUL, so the claimed 200 is
    // cut to what arrived.
    const auto cut = DecodeScanReport(QByteArray(reinterpret_cast<const char*>(short_.data()), 17));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, QStringLiteral("7,无效"));
    EXPECT_EQ(cut->scan, 0u);
    // Three bytes cannot hold the 8-byte header, so nothing decodes.
    EXPECT_FALSE(DecodeScanReport(QByteArray("\x03\0\0", 3)));

    Receiver receiver;
    // Over 3900 bytes of text through the real socket; the report that arrives is still at most
    // 255 bytes.
    ASSERT_TRUE(SendDatagram(receiver.socket.path(), Raw(3, 4000, text + std::string(3000, 'x'))));
    receiver.waitFor(1);
    ASSERT_EQ(receiver.texts.size(), 1);
    EXPECT_LE(receiver.texts[0].toUtf8().size(), 255);
    EXPECT_EQ(receiver.scans[0], 0u);  // the bytes after the text are not taken for a number
}

TEST(ScanReportSocket, RefusesDatagramsOfAnotherUser) {
    // Only root can switch to another user to send, so otherwise the test is skipped, not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    Receiver receiver;
    ::chmod(QFile::encodeName(receiver.folder.path()).constData(), 0777);
    ::chmod(QFile::encodeName(receiver.socket.path()).constData(), 0777);
    // The child drops to gid and uid 65534 and sends. The group goes first because once the user
    // is dropped it could no longer change groups. _exit keeps the child out of the test
    // framework's teardown, and the status tells whether dropping (2) or sending (1) failed.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        ::_exit(SendDatagram(receiver.socket.path(), net::EncodeScanReport("0,无效", 1)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The kernel took the other user's datagram, so a missing report can only be the socket's own
    // refusal.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(SendDatagram(receiver.socket.path(), net::EncodeScanReport("1,无效", 1)));
    receiver.waitFor(2);
    // The other user's datagram is counted as refused and never emitted; root's datagram, from the
    // receiver's own user, comes through.
    EXPECT_EQ(receiver.socket.refusedCount(), 1);
    EXPECT_EQ(receiver.texts, QStringList({QStringLiteral("1,无效")}));
}

// A socket file left by a killed program is removed when the next socket opens in the folder;
// one that a live program receives on, and anything that is not a socket, stay.
TEST(ScanReportSocket, OpeningSweepsTheSocketsOfKilledPrograms) {
    QTemporaryDir folder;
    ScanReportSocket live;
    // Stays open through the sweep, so its file must survive it.
    ASSERT_TRUE(live.open(folder.path(), "101", nullptr));
    {
        ScanReportSocket killed;
        ASSERT_TRUE(killed.open(folder.path(), "102", nullptr));
        // Bound again by hand and closed without removing the file, as a kill leaves it.
        const QString path = killed.path();
        // After close, the path is bound anew by hand and the descriptor closed without unlinking,
        // which leaves a socket file that nobody receives on.
        killed.close();
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFile::exists(path));
    }
    // A plain file with a socket file's name; the sweep must leave it alone.
    QFile plain(folder.filePath("scan-103.sock"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScanReportSocket next;
    // Opening another socket in the folder is what triggers the sweep.
    ASSERT_TRUE(next.open(folder.path(), "104", nullptr));
    EXPECT_TRUE(QFile::exists(live.path()));
    EXPECT_FALSE(QFile::exists(folder.filePath("scan-102.sock")));
    EXPECT_TRUE(QFile::exists(folder.filePath("scan-103.sock")));
}

// What the scan writes the worker reads, and what the worker sends the scan reads, cut alike.
TEST(ScanReportProtocol, BothEndsReadWhatTheOtherWrites) {
    // The fields are the id, the address, a row number and the scan number, then fixed trailing
    // fields. The worker's own parser reads the scan number back at its full 32-bit value.
    const std::string line = net::ScanWorkerCommandLine("4242", "fd77::3", 2, 4000000000u);
    EXPECT_EQ(line, "4242,fd77::3,2,4000000000,,,,350");
    std::string error;
    const auto parsed = scan::ParseWorkerArguments(line, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->scan, 4000000000u);
    // The path rule must match the receiving socket's name, scan-<id>.sock in the folder.
    EXPECT_EQ(net::ScanReportSocketPath("/run/x", "4242"), "/run/x/scan-4242.sock");

    std::string names;
    for (int i = 0; i < 100; ++i)
        names += "名";
    const struct {
        std::string sent, received;
        std::uint32_t scan;
    } cases[] = {{"4,无效", "4,无效", 1},
                 {"", "", 0xFFFFFFFFu},
                 // 254 bytes of text at most: 84 whole characters after "1,"
                 {"1," + names, "1," + names.substr(0, 252), 9}};
    // Each case round-trips: an empty text and the largest scan number come back unchanged, and a
    // long text loses only whole characters from its end.
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> datagram = net::EncodeScanReport(c.sent, c.scan);
        const std::optional<net::ScanReportDatagram> back = net::DecodeScanReport(datagram);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->text, c.received);
        EXPECT_EQ(back->scan, c.scan);
    }
}

TEST(ScannerProgram, IsWrittenExecutableAndReplacedWhenItsBytesDiffer) {
    QTemporaryDir folder;
    QString error;
    const QByteArray image = ScannerProgramImage();
    // The embedded image must be a real executable: larger than a stub and starting with the ELF
    // magic.
    ASSERT_GT(image.size(), 1000);
    EXPECT_TRUE(
        image.startsWith("\x7f"
                         "ELF"));
    // Both folders are the same here, so the first is used, with a fixed file name inside it.
    const std::optional<QString> path = ExtractScannerProgram(folder.path(), folder.path(), &error);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder.filePath(QStringLiteral("Kestrune2008112.exe")));
    QFile file(*path);
    EXPECT_TRUE(file.permissions() & QFileDevice::ExeOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
    file.close();

    // After other bytes are written over it, writing again must restore the image, because the
    // contents no longer match.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("an old worker");
    file.close();
    ASSERT_TRUE(WriteScannerProgram(folder.path(), image, &error));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
}

TEST(ScannerProgram, FallsBackToTheSecondFolder) {
    QTemporaryDir folder;
    QString error;
    // A folder that does not exist makes extraction fall back to the second one; when both are
    // missing it fails and sets the error text.
    const std::optional<QString> path =
        ExtractScannerProgram(QStringLiteral("/nonexistent/sondrel"), folder.path(), &error);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(folder.path()));
    EXPECT_FALSE(ExtractScannerProgram(QStringLiteral("/nonexistent/a"),
                                       QStringLiteral("/nonexistent/b"), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace sondrel
