#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sondrel {

// A text file of the data folder that every instance of the program may change (the target
// list, the console history). A change never writes a copy held in memory back: it takes the
// file's lock (an advisory lock on the folder that holds it, the same for every writer), reads
// the file as it is now, applies itself to those lines and writes the result in one step.
// Why a file of `size` bytes is not read: its size against the limit of the text files.
QString TooLargeText(qint64 size);

class SharedTextFile {
  public:
    explicit SharedTextFile(QString path);

    const QString& path() const { return path_; }

    struct Content {
        bool exists = false;  // false: no file at the path (nothing to read, nothing lost)
        QStringList lines;
        QString error;  // why an existing file could not be read; empty when it was
    };
    // The file's lines; the reason when it cannot be read (too big: its size against the
    // limit; otherwise the system's words).
    Content read() const;

    // Applies `change` to the lines on disk under the lock and writes what it returns (nothing:
    // the file stays as it is). Returns the reason when the file could not be locked, read or
    // written, leaving it byte for byte as it was; empty on success.
    using Change = std::function<std::optional<QStringList>(const Content& now)>;
    QString edit(const Change& change) const;

  private:
    QString path_;
    QString lockPath_;  // the folder: the file itself is replaced by every write
};

}  // namespace sondrel
