/*
 * Tests the text-file helpers. ReadTextLines splits a file into lines at CRLF, LF or a lone CR and
 * decodes each line on its own from UTF-8 (dropping a leading byte order mark) or GB18030. It
 * reports failure through an optional flag for missing, non-regular or over-sized files.
 * TrimSpaces, TrimmedLineReader and ReadTrimmedLine hand out lines stripped of spaces.
 * WriteTextFileAtomically writes UTF-8 with CRLF after every line, so that a failed write leaves
 * the old file and no stray file behind. Each test gets a fresh temporary folder and works on raw
 * bytes, so every expectation is exact to the byte.
 */
#include <gtest/gtest.h>

#include "support/file_size_limit.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "common/text_file.h"

namespace sondrel {
namespace {

// The QTemporaryDir member gives every test an empty folder of its own, which is removed again
// when the fixture is destroyed.
class TextFileTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A failed ASSERT in this void helper only returns from the helper, and the test then goes on,
    // so callers see the failure only in the report.
    void writeBytes(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray readBytes(const QString& name) {
        QFile file(path(name));
        // A missing file reads as a marker text, so it never compares equal to an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

TEST_F(TextFileTest, ReadsCrLfAndLfLinesAndKeepsALastLineWithoutEnd) {
    // Trace: the CRLF pair gives an empty second line, the spaces in "  C " are kept, and "last"
    // has no ending but is still returned.
    writeBytes("mixed.txt", "Aa,10.0.0.1\r\n\r\nBb,x\n  C \r\nlast");
    bool ok = false;
    EXPECT_EQ(ReadTextLines(path("mixed.txt"), &ok),
              (QStringList{"Aa,10.0.0.1", "", "Bb,x", "  C ", "last"}));
    EXPECT_TRUE(ok);

    // A final line ending adds no empty line, so these nine bytes give exactly two lines.
    writeBytes("ended.txt", "one\r\n \r\n");
    EXPECT_EQ(ReadTextLines(path("ended.txt")), (QStringList{"one", " "}));
    // An empty file yields no lines, but unlike a missing file it still sets ok to true.
    writeBytes("empty.txt", "");
    EXPECT_EQ(ReadTextLines(path("empty.txt"), &ok), QStringList());
    EXPECT_TRUE(ok);
}

TEST_F(TextFileTest, MissingFileReportsFailure) {
    bool ok = true;
    EXPECT_EQ(ReadTextLines(path("nothing.txt"), &ok), QStringList());
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadTextLines(dir.path(), &ok), QStringList());  // a folder is no text file
    EXPECT_FALSE(ok);
}

TEST_F(TextFileTest, ReadsUtf8WithOrWithoutByteOrderMarkAndGbkFiles) {
    const QString chinese = QStringLiteral("添加一个 IP / URL");
    writeBytes("utf8.txt", chinese.toUtf8() + "\r\n己选定");
    EXPECT_EQ(ReadTextLines(path("utf8.txt")), (QStringList{chinese, QStringLiteral("己选定")}));
    // The three-byte mark is dropped and does not become part of the first line.
    writeBytes("bom.txt", "\xEF\xBB\xBF" + chinese.toUtf8());
    EXPECT_EQ(ReadTextLines(path("bom.txt")), QStringList{chinese});

    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QStringList lines{QStringLiteral("B办公室,192.168.1.1 (打印机)"), QStringLiteral("当前")};
    const QByteArray bytes = gbk.encode(lines.join(QStringLiteral("\r\n")));
    // Makes sure the GB18030 bytes differ from the UTF-8 bytes, so that this file really tests the
    // second decoding.
    ASSERT_NE(bytes, lines.join(QStringLiteral("\r\n")).toUtf8());
    writeBytes("gbk.txt", bytes);
    EXPECT_EQ(ReadTextLines(path("gbk.txt")), lines);
}

TEST_F(TextFileTest, LoneCrEndsALineToo) {
    // "\r\r" yields an empty line, and the final CR ends "Cc,3" without adding a line after it.
    writeBytes("cr.txt", "Aa,1\rBb,2\r\rCc,3\r");
    EXPECT_EQ(ReadTextLines(path("cr.txt")), (QStringList{"Aa,1", "Bb,2", "", "Cc,3"}));
    // CR followed by LF counts as one ending, but LF followed by CR counts as two, which yields
    // the empty line between c and d.
    writeBytes("mixed.txt", "a\rb\r\nc\n\rd");
    EXPECT_EQ(ReadTextLines(path("mixed.txt")), (QStringList{"a", "b", "c", "", "d"}));
}

// A hand-edited list may hold one GBK line among UTF-8 ones; each line keeps its own coding.
TEST_F(TextFileTest, DecodesEveryLineOnItsOwn) {
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QString utf8Title = QStringLiteral("A办公室,10.0.0.1");
    const QString gbkTitle = QStringLiteral("B打印机,10.0.0.2");
    const QByteArray gbkBytes = gbk.encode(gbkTitle);
    // The mark applies only at the start of the file, and the GB18030 line between two UTF-8 lines
    // is decoded on its own.
    writeBytes("mixed.txt", "\xEF\xBB\xBF" + utf8Title.toUtf8() + "\r\n" + gbkBytes + "\r\n" +
                                QStringLiteral("当前").toUtf8() + "\n");
    EXPECT_EQ(ReadTextLines(path("mixed.txt")),
              (QStringList{utf8Title, gbkTitle, QStringLiteral("当前")}));
}

// Only regular files are read: nothing here may block, abort or read without end.
TEST_F(TextFileTest, OtherKindsOfFileAndHugeFilesAreUnreadable) {
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    // A FIFO with no writer would block a plain open for reading.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The link points to a character device that yields bytes without end, so the kind of file is
    // judged by what the link points to.
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.txt")));
    for (const QString& name : {path("fifo"), path("zero.txt"), QStringLiteral("/dev/null")}) {
        bool ok = true;
        EXPECT_EQ(ReadTextLines(name, &ok), QStringList()) << qPrintable(name);
        EXPECT_FALSE(ok) << qPrintable(name);
        // The line reader applies the same rule and simply stays unopened.
        EXPECT_FALSE(TrimmedLineReader(name).isOpen()) << qPrintable(name);
    }

    QFile huge(path("huge.txt"));  // sparse: takes no room on disk
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(MaxTextFileSize + 1));
    huge.close();
    bool ok = true;
    EXPECT_EQ(ReadTextLines(path("huge.txt"), &ok), QStringList());
    EXPECT_FALSE(ok);
    ASSERT_TRUE(QFile::resize(path("huge.txt"), MaxTextFileSize));
    // NUL bytes hold no line ending, so the whole file comes back as a single line.
    EXPECT_EQ(ReadTextLines(path("huge.txt"), &ok).size(), 1);  // one line of NULs
    EXPECT_TRUE(ok);
}

TEST(TrimSpacesTest, RemovesOnlySpaces) {
    EXPECT_EQ(TrimSpaces(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    // Tabs are not spaces, so a text that starts and ends with tabs stays as it is.
    EXPECT_EQ(TrimSpaces(QStringLiteral("\t a \t")), QStringLiteral("\t a \t"));
    EXPECT_EQ(TrimSpaces(QStringLiteral("    ")), QString());
    EXPECT_EQ(TrimSpaces(QString()), QString());
}

TEST_F(TextFileTest, WritesUtf8WithCrLfAfterEveryLineAndReplacesTheFile) {
    // The old content is longer than the new, so any tail left over from the old file would show
    // in the byte comparison.
    writeBytes("list.txt", "old content that is longer than the new one\r\n");
    QString error;
    ASSERT_TRUE(WriteTextFileAtomically(path("list.txt"), {QStringLiteral("Aa,中"), " "}, &error))
        << qPrintable(error);
    // Every line gets CRLF, the last one too, and no byte order mark is written.
    EXPECT_EQ(readBytes("list.txt"), QStringLiteral("Aa,中\r\n \r\n").toUtf8());
    EXPECT_EQ(ReadTextLines(path("list.txt")), (QStringList{"Aa,中", " "}));
    // Nothing but the target is left in the folder after the replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.txt"});

    // The error pointer may be null, and an empty list writes a zero-byte file.
    ASSERT_TRUE(WriteTextFileAtomically(path("list.txt"), {}, nullptr));
    EXPECT_EQ(readBytes("list.txt"), QByteArray());
}

TEST_F(TextFileTest, FailedWriteReportsAndLeavesNoFile) {
    QString error;
    EXPECT_FALSE(WriteTextFileAtomically(path("missing/list.txt"), {"x"}, &error));
    EXPECT_FALSE(error.isEmpty());

    writeBytes("blocker", "not a folder");
    error.clear();
    EXPECT_FALSE(WriteTextFileAtomically(path("blocker/list.txt"), {"x"}, &error));
    EXPECT_FALSE(error.isEmpty());
    // When the parent path is a regular file, the write fails and that file's content stays
    // untouched.
    EXPECT_EQ(readBytes("blocker"), QByteArray("not a folder"));
}

// A write that runs out of room half-way (here: a file size limit, which also binds root)
// must leave the old file whole.
TEST_F(TextFileTest, WriteThatRunsOutOfRoomKeepsTheOldFile) {
    writeBytes("list.txt", "Aold,10.0.0.1\r\n \r\n");
    QStringList lines;
    // At roughly 18 to 22 bytes per line with CRLF, 5000 lines need far more than the 4096 bytes
    // the limit allows.
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("Aentry%1,10.0.%2.%3").arg(i).arg(i / 256).arg(i % 256);

    QString error;
    bool written = false;
    {
        // The block ends the limit's lifetime before the checks below read the file back.
        testing::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        written = WriteTextFileAtomically(path("list.txt"), lines, &error);
    }

    EXPECT_FALSE(written);
    // The error text is the system's message for EFBIG, decoded from the local encoding.
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));  // the system's own reason
    EXPECT_EQ(readBytes("list.txt"), QByteArray("Aold,10.0.0.1\r\n \r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.txt"});
}

TEST_F(TextFileTest, RewriteKeepsPermissionsAndNeverWritesThroughALinkOrFolder) {
    writeBytes("list.txt", "old\r\n");
    ASSERT_TRUE(QFile::setPermissions(path("list.txt"), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(WriteTextFileAtomically(path("list.txt"), {"newer"}, nullptr));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("list.txt")).constData(), &info), 0);
    // The replacement keeps the 0600 mode of the file it replaces.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The link gives way to a file of its own; what it pointed to stays.
    ASSERT_TRUE(QFile::link(path("list.txt"), path("link.txt")));
    // Writing to a symlink replaces the link itself with a regular file, so the file it pointed to
    // keeps "newer".
    ASSERT_TRUE(WriteTextFileAtomically(path("link.txt"), {"new"}, nullptr));
    EXPECT_FALSE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(readBytes("link.txt"), QByteArray("new\r\n"));
    EXPECT_EQ(readBytes("list.txt"), QByteArray("newer\r\n"));

    // A non-empty folder at the target path makes the write fail and leaves the folder as it was.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.txt/inside"));
    QString error;
    EXPECT_FALSE(WriteTextFileAtomically(path("folder.txt"), {"x"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path("folder.txt/inside")).isDir());
    // Hidden entries are counted too, so a leftover dot-named file would raise the count above
    // list.txt and link.txt.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

TEST_F(TextFileTest, TrimmedLineReaderHandsOutTrimmedLinesThenEmpty) {
    writeBytes("list.txt", "  Aa,10.0.0.1  \r\n=note\r\n \r\n after\r\n");
    TrimmedLineReader reader(path("list.txt"));
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(ReadTrimmedLine(reader), QStringLiteral("Aa,10.0.0.1"));
    EXPECT_EQ(ReadTrimmedLine(reader), QStringLiteral("=note"));
    // A blank line comes back as an empty string just as the end does, so callers must use atEnd
    // to tell the two apart.
    EXPECT_EQ(ReadTrimmedLine(reader), QString());
    EXPECT_EQ(ReadTrimmedLine(reader), QStringLiteral("after"));
    EXPECT_TRUE(reader.atEnd());
    // After the end, every further call keeps returning an empty string.
    EXPECT_EQ(ReadTrimmedLine(reader), QString());
    EXPECT_EQ(ReadTrimmedLine(reader), QString());

    // An unopened reader is at its end at once.
    TrimmedLineReader missing(path("nothing.txt"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.atEnd());
    EXPECT_EQ(ReadTrimmedLine(missing), QString());

    // A reader can also be built from a list of lines in memory, and it trims those lines the same
    // way.
    TrimmedLineReader fromLines(QStringList{" x "});
    EXPECT_EQ(ReadTrimmedLine(fromLines), QStringLiteral("x"));
}

}  // namespace
}  // namespace sondrel
