/*
 * Keeps the database set-up in a plain text file with one value per line. ReadDbSetup walks the
 * lines with a cursor, and the kind line decides, through readKindFields, how many connection
 * fields follow. DbSetupLines and kindLines put the same order back for WriteDbSetup. Before
 * anything is written, FieldWithLineBreak lines each value up against the labels of fieldLabels,
 * so a value that spans lines is refused by its field name. The default set-up points kind "1" at
 * the default database file of the data folder, with the default table and columns.
 */
#include "db/db_setup.h"

#include <sys/stat.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/text_file.h"

namespace sondrel {

namespace {

// Reads the next line of the file, trimmed; empty past the end.
class LineCursor {
  public:
    explicit LineCursor(QStringList lines) : lines_(std::move(lines)) {}
    // QStringList::value gives an empty text for any index past the end, so reading on after a
    // short file never fails; the position simply keeps growing.
    QString next() { return TrimSpaces(lines_.value(position_++)); }

  private:
    QStringList lines_;
    qsizetype position_ = 0;
};

// Any kind other than "1" and "2" reads the four ODBC fields, as KindOf decides, so the number of
// lines taken here equals what kindLines writes for the same kind.
void readKindFields(DbSetup& setup, LineCursor& line) {
    if (setup.dbKind == QStringLiteral("1")) {
        setup.accessPath = line.next();
        setup.accessPassword = line.next();
    } else if (setup.dbKind == QStringLiteral("2")) {
        setup.sqlServer = line.next();
        setup.sqlAuthentication = line.next();
        setup.sqlLogin = line.next();
        setup.sqlPassword = line.next();
        setup.sqlDatabase = line.next();
    } else {
        setup.odbcDsn = line.next();
        setup.odbcLogin = line.next();
        setup.odbcPassword = line.next();
        setup.odbcDatabase = line.next();
    }
}

// Writes "3" for every kind that is neither "1" nor "2", so a file holding kind "7", say, is
// written back as kind "3" with the same ODBC fields.
QStringList kindLines(const DbSetup& setup) {
    switch (KindOf(setup.dbKind)) {
        case DbKindOf::File:
            return {QStringLiteral("1"), setup.accessPath, setup.accessPassword};
        case DbKindOf::SqlServer:
            return {QStringLiteral("2"), setup.sqlServer,   setup.sqlAuthentication,
                    setup.sqlLogin,      setup.sqlPassword, setup.sqlDatabase};
        case DbKindOf::Odbc:
            break;
    }
    return {QStringLiteral("3"), setup.odbcDsn, setup.odbcLogin, setup.odbcPassword,
            setup.odbcDatabase};
}

// The labels of the lines of kindLines() after the kind line, then the table and the columns.
QStringList fieldLabels(const DbSetup& setup) {
    QStringList labels;
    switch (KindOf(setup.dbKind)) {
        case DbKindOf::File:
            labels = {QStringLiteral("文件"), QStringLiteral("密码")};
            break;
        case DbKindOf::SqlServer:
            labels = {QStringLiteral("服务器"), QStringLiteral("身份验证"),
                      QStringLiteral("登录名"), QStringLiteral("密码"), QStringLiteral("数据库")};
            break;
        case DbKindOf::Odbc:
            labels = {QStringLiteral("DSN"), QStringLiteral("登录名"), QStringLiteral("密码"),
                      QStringLiteral("数据库")};
            break;
    }
    // Nine labels follow the kind's own: the table, then the eight columns in row order, so label
    // i - 1 names line i of DbSetupLines (kind "1": 12 lines, 11 labels).
    labels << QStringLiteral("表") << QStringLiteral("IP 地址") << QStringLiteral("主机名")
           << QStringLiteral("日期") << QStringLiteral("时间") << QStringLiteral("发送缓冲大小")
           << QStringLiteral("往返时间") << QStringLiteral("TTL") << QStringLiteral("状态");
    return labels;
}

bool holdsLineBreak(const QString& value) {
    // Besides CR and LF: vertical tab, form feed and the Unicode next-line, line and paragraph
    // separators.
    static const QString breaks = QStringLiteral("\r\n\v\f\u0085\u2028\u2029");
    return std::any_of(value.begin(), value.end(), [](QChar c) { return breaks.contains(c); });
}

}  // namespace

QString FieldWithLineBreak(const DbSetup& setup) {
    const QStringList lines = DbSetupLines(setup);
    const QStringList labels = fieldLabels(setup);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (holdsLineBreak(lines[i]))
            return labels.value(i - 1);
    }
    return {};
}

QString LineBreakMessage(const QString& field) {
    return QStringLiteral("“") + field +
           QStringLiteral("”含有换行符：每个设置值只能是一行，请删除换行符。");
}

DbKindOf KindOf(const QString& dbKind) {
    if (dbKind == QStringLiteral("1"))
        return DbKindOf::File;
    if (dbKind == QStringLiteral("2"))
        return DbKindOf::SqlServer;
    return DbKindOf::Odbc;
}

QStringList DbSetupLines(const DbSetup& setup) {
    QStringList lines = kindLines(setup);
    lines << setup.tableName;
    // value() pads a short or empty column list with empty texts, so the file always holds eight
    // column lines.
    for (int i = 0; i < 8; ++i)
        lines << setup.columns.value(i);
    for (QString& line : lines)
        line = TrimSpaces(line);
    return lines;
}

// The temporary file is made with the owner's rights only (the mask covers its creation), and
// an existing file loses any wider rights first, since the new one takes over its mode. A link
// at the path is replaced, never followed: its target keeps its mode.
QString WriteDbSetup(const QString& path, const DbSetup& setup) {
    // Checked before the file is touched, so a refused set-up leaves the file's mode and contents
    // as they were.
    if (const QString field = FieldWithLineBreak(setup); !field.isEmpty())
        return LineBreakMessage(field);
    const QByteArray name = QFile::encodeName(path);
    struct stat old {};
    // lstat does not follow a link, so only a regular file at the path is narrowed; mode 0644, for
    // example, becomes 0600.
    if (::lstat(name.constData(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & 077) != 0 &&
        ::chmod(name.constData(), old.st_mode & 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString error;
    // umask returns the previous mask, which is put back right after the write whether it
    // succeeded or not.
    const mode_t mask = ::umask(077);
    const bool written = WriteTextFileAtomically(path, DbSetupLines(setup), &error);
    ::umask(mask);
    return written ? QString() : error;
}

QStringList DefaultColumnNames() {
    return {QStringLiteral("IPAddress"),
            QStringLiteral("主机名"),
            QStringLiteral("TestDate"),
            QStringLiteral("TestTime"),
            QStringLiteral("SendBufferSize"),
            QStringLiteral("RoundTripTime"),
            QStringLiteral("TTL"),
            QStringLiteral("TestStatus")};
}

QString DefaultDatabasePath(const QString& dataFolder) {
    QString folder = dataFolder;
    // Adds the separator only when it is missing; an empty folder gives the name at the root,
    // "/SondrelDB.mdb".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + DefaultDatabaseFileName;
}

DbSetup DefaultDbSetup(const QString& dataFolder) {
    DbSetup setup;
    setup.dbKind = QStringLiteral("1");
    setup.accessPath = DefaultDatabasePath(dataFolder);
    setup.tableName = DefaultTableName;
    setup.columns = DefaultColumnNames();
    return setup;
}

DbSetup ReadDbSetup(const QString& path) {
    DbSetup setup;
    // A missing file gives the default-constructed set-up: kind "0" and no columns at all.
    if (!QFile::exists(path))
        return setup;
    bool ok = false;
    LineCursor line(ReadTextLines(path, &ok));
    const QString kind = line.next();
    // Kind "0" in the file counts as not set up, the same as an empty first line or a failed read.
    if (!ok || kind.isEmpty() || kind == QStringLiteral("0"))
        return setup;
    setup.dbKind = kind;
    readKindFields(setup, line);
    setup.tableName = line.next();
    // Always appends eight columns, empty ones for missing lines, so a configured set-up read from
    // the file has columns 0 to 7.
    for (int i = 0; i < 8; ++i)
        setup.columns << line.next();
    return setup;
}

}  // namespace sondrel
