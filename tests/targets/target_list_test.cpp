/*
 * Tests for TargetList, which keeps a folder's target list file in memory. On the first load it
 * converts an old-format file or writes defaults taken from the local network. Entries are sorted,
 * and the titles, trace items and pick items are derived from them. RewriteList and EditList write
 * changes back and emit listChanged. Failures go to a prompts object as messages. Further tests
 * cover the sort order, the encodings and control characters the loader accepts, and interrupted
 * writes. Others run two instances or threads on one folder at once, checking that readers see
 * whole versions and that edits are not lost. SortIPEntries, TraceItemPosition and
 * InsertPickedAddress are tested on their own.
 */
#include <gtest/gtest.h>

#include "support/file_size_limit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include <sys/stat.h>

#include "common/text_file.h"
#include "support/fake_local_network.h"
#include "support/recording_prompts.h"
#include "targets/target_list.h"

namespace sondrel {
namespace {

using testing::FakeLocalNetwork;
using testing::RecordingPrompts;

class TargetListTest : public ::testing::Test {
  protected:
    // list is built at member initialization, before SetUp fills the fake network. The default
    // tests pass only because the network is read when the list loads, not when it is constructed.
    void SetUp() override {
        connect();
        network.local = QStringLiteral("10.1.2.3");
        network.gateway = QStringLiteral("10.1.2.1");
        network.dns = {QStringLiteral("10.1.2.1"), QStringLiteral("10.9.9.53")};
    }
    void connect() {
        // Counts listChanged emissions, so tests can check which loads and writes announce a
        // change.
        QObject::connect(&list, &TargetList::listChanged, [this] { ++changes; });
    }
    QString path(const QString& name = TargetListFileName) const { return dir.filePath(name); }
    // An ASSERT failing here returns only from this helper. The test goes on, but gtest has
    // already marked it failed.
    void writeBytes(const QByteArray& bytes, const QString& name = TargetListFileName) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A missing file reads as "<missing>", so it cannot pass for an expected content, including an
    // empty one.
    QByteArray readBytes(const QString& name = TargetListFileName) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    FakeLocalNetwork network;
    RecordingPrompts prompts;
    TargetList list{dir.path(), network, prompts};
    int changes = 0;
};

// The first line is blank after trimming, so it ends the list at once and the entry below it is
// never read. Even this empty load emits one change.
TEST_F(TargetListTest, FirstEmptyLineEndsTheListAndWhatFollowsIsGoneAtTheNextChange) {
    writeBytes(" \r\nAa,10.0.0.1\r\n");
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntries(), QStringList());
    EXPECT_EQ(list.titles(), QStringList());
    EXPECT_EQ(list.traceItems(), QStringList());
    EXPECT_EQ(list.pickItems(), (QStringList{PickListSeparator, PickListAddItem}));
    EXPECT_EQ(changes, 1);

    // Surrounding spaces are trimmed, and "=note" is a comment, not an entry. The blank line ends
    // the list, so "Ad" is not loaded.
    writeBytes("  Ab,10.0.0.2  \r\n=note\r\nAc,10.0.0.3\r\n\r\nAd,10.0.0.4\r\n");
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntries(), (QStringList{"Ab,10.0.0.2", "Ac,10.0.0.3"}));

    // The rewrite holds only the given entries plus the " " end line, so the note and the line
    // after the blank are gone. Two loads and one rewrite make three changes.
    ASSERT_TRUE(list.RewriteList(list.IPEntries() + QStringList{"Ae,10.0.0.5"}));
    EXPECT_EQ(readBytes(), QByteArray("Ab,10.0.0.2\r\nAc,10.0.0.3\r\nAe,10.0.0.5\r\n \r\n"));
    EXPECT_EQ(list.IPEntryCount(), 3);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(TargetListTest, SortsByKindLetterThenTitleByCharacterCode) {
    writeBytes("Bz,10.0.0.9\r\nAb,10.0.0.8\r\nCa,10.0.0.1,10.0.0.5\r\nAa,10.0.0.7\r\n \r\n");
    list.Fill_IP_List_2();
    EXPECT_EQ(list.titles(), (QStringList{"a", "b", "z", "a"}));
    EXPECT_EQ(list.IPEntries().first(), QStringLiteral("Aa,10.0.0.7"));
    EXPECT_EQ(list.IPEntries().last(), QStringLiteral("Ca,10.0.0.1,10.0.0.5"));

    // The sort compares by character code, so digits come before upper case, upper case before
    // lower case, and lower case before CJK text, all within the same kind letter.
    QStringList lines{"A中文,1", "Ab,1", "AZ,1", "A1,1", "C0,1,2", "Ba,1"};
    SortIPEntries(lines);
    EXPECT_EQ(lines, (QStringList{"A1,1", "AZ,1", "Ab,1", "A中文,1", "Ba,1", "C0,1,2"}));

    // Only the first 30 characters count: lines equal there keep their order.
    const QString head = QStringLiteral("A") + QString(29, QLatin1Char('x'));
    // Both long lines match in their first 30 characters (the kind letter plus 29 "x"), so the
    // sort is stable for them and keeps their input order.
    QStringList equal{head + QStringLiteral("2"), head + QStringLiteral("1"), "A0"};
    SortIPEntries(equal);
    EXPECT_EQ(equal, (QStringList{"A0", head + QStringLiteral("2"), head + QStringLiteral("1")}));
}

TEST_F(TargetListTest, ViewsFollowTheEntryTable) {
    writeBytes(
        "Aweb,www.debian.org\r\nBoffice,10.0.0.1 (printer),10.0.0.2\r\n"
        "Crange,10.0.0.1,10.0.0.9\r\nArouter,10.0.0.254\r\n \r\n");
    list.Fill_IP_List_2();
    // Titles follow the sorted table: A entries by title ("router" before "web"), then B, then C.
    EXPECT_EQ(list.titles(), (QStringList{"router", "web", "office", "range"}));
    const QString gap(50, QLatin1Char(' '));
    // Trace items are built only for A and B entries: the title, a 50-space gap, then the entry's
    // index in the table. The range entry at index 3 has none.
    EXPECT_EQ(list.traceItems(),
              (QStringList{"router" + gap + "0", "web" + gap + "1", "office" + gap + "2"}));
    EXPECT_EQ(TraceItemPosition(list.traceItems()[2]), 2);
    EXPECT_EQ(TraceItemPosition(QStringLiteral("no position")), -1);
    EXPECT_EQ(TraceItemPosition(QStringLiteral("10.0.0.1") + gap + QStringLiteral("12")), 12);
    // The pick list holds the host of each A entry in table order, followed by the two fixed
    // items.
    EXPECT_EQ(list.pickItems(),
              (QStringList{"10.0.0.254", "www.debian.org", PickListSeparator, PickListAddItem}));
    // indexOf matches whole entry lines only, so a prefix finds nothing.
    EXPECT_EQ(list.indexOf(QStringLiteral("Aweb,www.debian.org")), 1);
    EXPECT_EQ(list.indexOf(QStringLiteral("Aweb")), -1);
}

TEST_F(TargetListTest, OldFileIsConvertedOnceAndKept) {
    const QByteArray old = "A10.0.0.1\r\n=note\r\nBgrp,10.0.0.2,10.0.0.3\r\n\r\nA10.9.9.9\r\n";
    writeBytes(old, OldTargetListFileName);
    list.Fill_IP_List_2();
    EXPECT_EQ(readBytes(), QByteArray("A10.0.0.1,10.0.0.1\r\n=note\r\nBgrp,10.0.0.2,10.0.0.3\r\n"
                                      " \r\n"));
    EXPECT_EQ(readBytes(OldTargetListFileName), old);
    EXPECT_EQ(list.IPEntries(), (QStringList{"A10.0.0.1,10.0.0.1", "Bgrp,10.0.0.2,10.0.0.3"}));

    // Once the new file exists the old one is not read again, even for an empty list.
    ASSERT_TRUE(list.RewriteList({}));
    EXPECT_EQ(list.IPEntries(), QStringList());
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntries(), QStringList());
    EXPECT_EQ(readBytes(), QByteArray(" \r\n"));
}

// The gateway and then the DNS servers come first, with the gateway's repeat among the DNS servers
// written once. Two web hosts follow, then the subnet entries and the end line. A total of 17
// entries means the subnet entries add 13, and the last title is a range's because C entries sort
// last.
TEST_F(TargetListTest, NewListHoldsTheLocalNetworkDefaults) {
    list.Fill_IP_List_2();
    QStringList expected{"A10.1.2.1,10.1.2.1", "A10.9.9.53,10.9.9.53",
                         "Awww.debian.org,www.debian.org", "Awww.kernel.org,www.kernel.org"};
    expected += SubnetEntries(network.local);
    expected += QStringLiteral(" ");
    EXPECT_EQ(ReadTextLines(path()), expected);
    EXPECT_EQ(list.IPEntryCount(), 17);
    EXPECT_EQ(list.titles().first(), QStringLiteral("10.1.2.1"));
    EXPECT_EQ(list.titles().last(), QStringLiteral("IP_范围_11_子网_(225-255)"));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(TargetListTest, DefaultsWithoutGatewayOrLocalAddress) {
    network.gateway.clear();
    // With no gateway, the empty DNS item is skipped and the DNS servers lead the defaults.
    network.dns = {QString(), QStringLiteral("10.1.2.3"), QStringLiteral("10.9.9.53")};
    EXPECT_EQ(DefaultEntries(network).mid(0, 4),
              (QStringList{"A10.1.2.3,10.1.2.3", "A10.9.9.53,10.9.9.53",
                           "Awww.debian.org,www.debian.org", "Awww.kernel.org,www.kernel.org"}));

    network.local.clear();
    // With no local address and no DNS, no subnet or server entries are written, only the two web
    // hosts and the end line.
    network.dns.clear();
    list.Fill_IP_List_2();
    EXPECT_EQ(ReadTextLines(path()), (QStringList{"Awww.debian.org,www.debian.org",
                                                  "Awww.kernel.org,www.kernel.org", " "}));
}

TEST_F(TargetListTest, GbkFileFromTheOldPlatformLoadsItsChineseTitles) {
    // The test needs a GB18030 codec in Qt; without one it fails at this ASSERT.
    QStringEncoder gbk("GB18030");
    ASSERT_TRUE(gbk.isValid());
    const QString text =
        QStringLiteral("A路由器,192.168.1.1\r\nB办公室,192.168.1.2 (打印机)\r\n \r\n");
    const QByteArray bytes = gbk.encode(text);
    writeBytes(bytes);
    list.Fill_IP_List_2();
    EXPECT_EQ(list.titles(), (QStringList{QStringLiteral("路由器"), QStringLiteral("办公室")}));

    // The next change writes it in UTF-8.
    ASSERT_TRUE(list.RewriteList(list.IPEntries()));
    EXPECT_EQ(readBytes(), text.toUtf8());
}

// An entry whose target holds a control character (ESC, NEL, TAB, U+2028, DEL) is unreadable:
// the load skips it and leaves the file byte for byte. Titles and labels show theirs as "_",
// and so the next rewrite writes them.
TEST_F(TargetListTest, AnEntryWithAControlCharacterInItsTargetIsSkippedAndTheFileKept) {
    const QByteArray bytes =
        "Aok,127.0.0.1\r\nAesc,127.0.0.1\x1b[2J\r\nBnel,127.0.0.2,host\xc2\x85name\r\n"
        "Ctab,10.0.0.1,10.0.0.\t5\r\nAdel,ho\x7fst\r\nAls,ho\xe2\x80\xa8st\r\n"
        "At\x1bitle,127.0.0.3\r\nBlabel,127.0.0.4 (a\xe2\x80\xa9"
        "b)\r\n \r\n";
    writeBytes(bytes);
    list.Fill_IP_List_2();
    // The ESC, NEL, TAB, DEL and U+2028 entries are dropped. The ESC in a title and the paragraph
    // separator in a label show as "_", so those two entries load.
    EXPECT_EQ(list.IPEntries(),
              (QStringList{"Aok,127.0.0.1", "At_itle,127.0.0.3", "Blabel,127.0.0.4 (a_b)"}));
    // Loading leaves the file byte for byte, skipped entries included, and raises no prompt.
    EXPECT_EQ(readBytes(), bytes);
    EXPECT_TRUE(prompts.shown.isEmpty());
    ASSERT_TRUE(list.RewriteList(list.IPEntries() + QStringList{"Anew\x1b,127.0.0.5"}));
    EXPECT_EQ(readBytes(), QByteArray("Aok,127.0.0.1\r\nAt_itle,127.0.0.3\r\nBlabel,127.0.0.4 "
                                      "(a_b)\r\nAnew_,127.0.0.5\r\n \r\n"));
}

TEST_F(TargetListTest, RewriteKeepsEachEntryOnOneLine) {
    // Empty and blank lines are dropped, and CR and LF inside an entry are removed. Memory holds
    // the entries sorted, while the file keeps the order they were given in.
    ASSERT_TRUE(list.RewriteList({"Ab,10.0.0.1", "", "   ", "Aa,10.\r\n0.0.2", "Bc,x\ny"}));
    EXPECT_EQ(list.IPEntries(), (QStringList{"Aa,10.0.0.2", "Ab,10.0.0.1", "Bc,xy"}));
    EXPECT_EQ(readBytes(), QByteArray("Ab,10.0.0.1\r\nAa,10.0.0.2\r\nBc,xy\r\n \r\n"));
}

// A write that runs out of room half-way (a file size limit binds root too) leaves the old
// list whole, on disk and in memory.
TEST_F(TargetListTest, InterruptedRewriteLeavesTheOldListWhole) {
    // A 5000-line list cannot fit under a 4096-byte size limit, so the write must fail partway.
    const QByteArray old = "Aold,10.0.0.1\r\n \r\n";
    writeBytes(old);
    list.Fill_IP_List_2();
    const int changesBefore = changes;
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("Aentry%1,10.0.%2.%3").arg(i).arg(i / 256).arg(i % 256);

    QString error;
    bool written = false;
    {
        testing::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        written = list.RewriteList(lines, &error);
    }

    // The failure is reported in error, the old bytes and entries stay, no change is emitted, and
    // no temporary file is left in the folder.
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(), old);
    EXPECT_EQ(list.IPEntries(), QStringList{"Aold,10.0.0.1"});
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{TargetListFileName});
}

TEST_F(TargetListTest, LoadFailuresAreReportedWithTheLoadsLabel) {
    // A directory with the list's name makes the load fail. The message ends with the load's
    // label, holds more than that label, and uses the exclamation icon. The pick list still holds
    // its two fixed items.
    ASSERT_TRUE(QDir(dir.path()).mkdir(TargetListFileName));  // there, but no file
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntries(), QStringList());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.endsWith(QStringLiteral("    Fill_IP_List_2")));
    EXPECT_GT(prompts.shown[0].text.size(), FillListContext.size());
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(list.pickItems(), (QStringList{PickListSeparator, PickListAddItem}));

    // A FIFO in place of the list is refused at once, never waited on.
    prompts.clear();
    QTemporaryDir fifoFolder;
    const QByteArray fifo = QFile::encodeName(fifoFolder.filePath(TargetListFileName));
    // mkfifo is a POSIX call, so this part of the test needs a POSIX system.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TargetList piped(fifoFolder.path(), network, prompts);
    piped.Fill_IP_List_2();
    EXPECT_EQ(piped.IPEntries(), QStringList());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Not a regular file" + FillListContext);

    prompts.clear();
    // A folder that does not exist also fails with a single prompt.
    TargetList nowhere(dir.filePath(QStringLiteral("missing/folder")), network, prompts);
    nowhere.Fill_IP_List_2();
    EXPECT_EQ(nowhere.IPEntries(), QStringList());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.endsWith(FillListContext));
}

TEST_F(TargetListTest, TwoListsOnOneFolderSeeEachOthersChanges) {
    list.Fill_IP_List_2();
    RecordingPrompts otherPrompts;
    TargetList other(dir.path(), network, otherPrompts);
    // The second instance loads the file the first one wrote with defaults. A later load sees the
    // first one's rewrite, because each load reads the disk again.
    other.Fill_IP_List_2();
    EXPECT_EQ(other.IPEntries(), list.IPEntries());

    ASSERT_TRUE(list.RewriteList(list.IPEntries() + QStringList{"Anew,10.0.0.7"}));
    other.Fill_IP_List_2();
    EXPECT_EQ(other.IPEntries(), list.IPEntries());
    EXPECT_TRUE(otherPrompts.shown.isEmpty());
}

// One list rewrites the file over and over while another reads it: every read sees one whole
// version, never a mixture or a cut-off list.
TEST_F(TargetListTest, ReaderNeverSeesAHalfWrittenList) {
    QStringList first, second;
    for (int i = 0; i < 400; ++i) {
        // The zero-padded numbers make input order the same as sorted order, so a whole version
        // read back compares equal to first or second.
        first << QStringLiteral("Afirst%1,10.1.%2.%3")
                     .arg(i, 3, 10, QLatin1Char('0'))
                     .arg(i / 256)
                     .arg(i % 256);
        second << QStringLiteral("Bsecond%1,10.2.0.1,10.2.0.2").arg(i, 3, 10, QLatin1Char('0'));
    }
    ASSERT_TRUE(list.RewriteList(first));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
        RecordingPrompts writerPrompts;
        TargetList writerList(dir.path(), network, writerPrompts);
        // The writer alternates the two versions, starting with second when rounds is 0, and stops
        // after 5000 rounds or when told to.
        for (; !stop && rounds < 5000; ++rounds) {
            if (!writerList.RewriteList(rounds % 2 ? first : second))
                ++failures;
        }
    });
    int seenFirst = 0, seenSecond = 0, reads = 0;
    // The reader makes at least 300 reads, and keeps going until the writer has done 200 rounds,
    // up to 100000 reads. This makes both versions likely to be seen.
    for (; reads < 300 || (rounds < 200 && reads < 100000); ++reads) {
        list.Fill_IP_List_2();
        if (list.IPEntries() == first)
            ++seenFirst;
        else if (list.IPEntries() == second)
            ++seenSecond;
        else
            ADD_FAILURE() << "read " << list.IPEntryCount() << " entries";
    }
    stop = true;
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seenFirst + seenSecond, reads);
    EXPECT_GT(seenFirst, 0);
    EXPECT_GT(seenSecond, 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(PickedAddressTest, ReplacesTheDottedTokenOrAppends) {
    using Action = PickedAddress::Action;
    const QString item = QStringLiteral("10.0.0.9");
    // A token containing a dot is replaced by the picked address; without one, the address is
    // appended after a space. A command that is only a dotted host is replaced whole after
    // trimming. Every dotted token is replaced, as "x 1.2 y 1.2" shows.
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("ping 10.0.0.1 -t"), item).command,
              QStringLiteral("ping 10.0.0.9 -t"));
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("ping 10.0.0.1 -t"), item).action,
              Action::SetCommand);
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("ipconfig"), item).command,
              QStringLiteral("ipconfig 10.0.0.9"));
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("  www.a.org  "), item).command, item);
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("x 1.2 y 1.2"), item).command,
              QStringLiteral("x 10.0.0.9 y 10.0.0.9"));
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("ping 1.1.1.1"), PickListSeparator).action,
              Action::HidePickList);
    EXPECT_EQ(InsertPickedAddress(QStringLiteral("ping 1.1.1.1"), PickListAddItem).action,
              Action::OpenAddDialog);
}

// Random files load without harm: the entries obey the grammar, the views match them, and a
// rewrite of the entries reads back the same.
TEST_F(TargetListTest, RandomFilesLoadIntoAConsistentList) {
    // The pieces mix kind letters, separators, comment marks, both line endings, bare CR, tab, GBK
    // and UTF-8 bytes, and bytes that are not valid UTF-8. The fixed seed makes the files
    // repeatable.
    const QByteArray pieces[] = {"A",        "B",    "C",     ",",  "=",  " ", "  ",
                                 "\r\n",     "\n",   "10.0.", "1",  "(",  ")", "\xE4\xB8\xAD",
                                 "\xD6\xD0", "\xFF", "\0",    "\t", "\r", "x"};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int count = random.bounded(80);
        for (int i = 0; i < count; ++i)
            bytes += pieces[random.bounded(int(std::size(pieces)))];
        writeBytes(bytes);
        list.Fill_IP_List_2();
        const QStringList entries = list.IPEntries();
        QStringList sorted = entries;
        SortIPEntries(sorted);
        // The loaded entries must already be in sort order, non-empty, not comments, and trimmed.
        // There must be one title per entry, and the pick list must end with its two fixed items.
        ASSERT_EQ(entries, sorted);
        for (const QString& line : entries) {
            ASSERT_FALSE(line.isEmpty());
            ASSERT_FALSE(line.startsWith(QLatin1Char('=')));
            ASSERT_EQ(TrimSpaces(line), line);
        }
        ASSERT_EQ(list.titles().size(), entries.size());
        ASSERT_EQ(list.pickItems().mid(list.pickItems().size() - 2),
                  (QStringList{PickListSeparator, PickListAddItem}));
        ASSERT_TRUE(list.RewriteList(entries));
        // The expected reload applies the rewrite's own rules to the entries: drop CR, trim, skip
        // empty and "=" lines, then sort.
        QStringList expected;
        for (QString line : entries) {
            line = TrimSpaces(line.remove(QLatin1Char('\r')));
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('=')))
                expected << line;
        }
        SortIPEntries(expected);
        ASSERT_EQ(list.IPEntries(), expected) << bytes.toHex().toStdString();
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A list file that could not be read is never written from memory: every edit is refused with
// the reason (here its size against the limit) and the file stays byte for byte.
TEST_F(TargetListTest, AnUnreadableListIsNeverRewritten) {
    QFile big(path());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("Akept,10.0.0.1\r\n");
    // The file grows to 100 << 20 = 104857600 bytes. The prompt must name that size and the
    // 67108864-byte (64 << 20) limit.
    ASSERT_TRUE(big.resize(100 << 20));
    big.close();
    const QByteArray head = readBytes().left(64);
    list.Fill_IP_List_2();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.contains("104857600") &&
                prompts.shown[0].text.contains("67108864"));
    QString error;
    // EditList and RewriteList are both refused. error is filled by the EditList call, since
    // RewriteList gets no error pointer here.
    EXPECT_FALSE(list.EditList([](QStringList l) { return l << "Anew,10.0.0.2"; }, &error));
    EXPECT_FALSE(list.RewriteList({"Anew,10.0.0.2"}));
    EXPECT_TRUE(error.contains("104857600")) << error.toStdString();
    // The size is unchanged and the first bytes are the same, so the file was not written.
    EXPECT_EQ(QFileInfo(path()).size(), qint64(100) << 20);
    EXPECT_EQ(readBytes().left(64), head);
}

// Two instances on one folder: a stale one's edit applies to the file, keeping the other's;
// lines the load skips stay. Two threads adding 100 entries each at once lose none.
TEST_F(TargetListTest, EditsApplyToTheFileNotToAStaleCopy) {
    writeBytes("Aa,10.0.0.1\r\n=note\r\n \r\n");
    list.Fill_IP_List_2();
    TargetList stale(dir.path(), network, prompts);
    stale.Fill_IP_List_2();
    // EditList hands the callback the lines now on disk, comments included, and writes back what
    // it returns. Each edit is therefore made on the current file, not on the instance's copy.
    const auto adding = [](const QString& line) {
        return [line](QStringList onDisk) { return onDisk << line; };
    };
    ASSERT_TRUE(list.EditList(adding("AA-marker,10.0.0.2")));
    ASSERT_TRUE(stale.EditList(adding("AB-marker,10.0.0.3")));
    EXPECT_EQ(readBytes(),
              "Aa,10.0.0.1\r\n=note\r\nAA-marker,10.0.0.2\r\nAB-marker,10.0.0.3\r\n \r\n");
    // stale holds the file as written, so its entries include the marker list added after stale
    // loaded.
    EXPECT_EQ(stale.IPEntryCount(), 3);

    std::vector<std::thread> racers;
    for (const char* tag : {"x", "y"}) {
        racers.emplace_back([this, tag, &adding] {
            RecordingPrompts own;
            TargetList mine(dir.path(), network, own);
            mine.Fill_IP_List_2();
            // Each thread makes 100 edits through its own instance. The final 3 + 200 entries show
            // that no concurrent edit overwrote another.
            for (int i = 0; i < 100; ++i)
                mine.EditList(
                    adding(QStringLiteral("A%1%2,10.0.1.1").arg(QLatin1String(tag)).arg(i)));
        });
    }
    for (std::thread& racer : racers)
        racer.join();
    list.Fill_IP_List_2();
    EXPECT_EQ(list.IPEntryCount(), 3 + 200);
}

}  // namespace
}  // namespace sondrel
