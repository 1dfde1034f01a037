#pragma once

#include <QString>
#include <memory>

namespace sondrel {

// The folder of one trace run inside "温度", held for as long as its files are in use. Several
// instances of the program may share the data folder, so every run writes into a folder of its
// own, and a lock on the folder's owner file tells the others that it is still in use: the
// lock goes with the instance that holds it, however that instance ends.
class TraceRunFolder {
  public:
    TraceRunFolder(const TraceRunFolder&) = delete;
    TraceRunFolder& operator=(const TraceRunFolder&) = delete;
    ~TraceRunFolder();  // lets the folder go; its files stay for the reload

    // Makes a new run folder in `tempFolder` (created when missing; a link or file in its place
    // is removed, never followed) and removes from it what no running instance holds: the run
    // folders of ended instances and runs, and loose files, except the files of the run whose
    // file base is `keepFileBase` (the run the next program start shows again). Nothing for a
    // folder that cannot be made, with the reason in `error`.
    static std::unique_ptr<TraceRunFolder> create(const QString& tempFolder,
                                                  const QString& keepFileBase, QString* error);

    QString path() const { return path_; }

  private:
    TraceRunFolder(QString path, int lock) : path_(std::move(path)), lock_(lock) {}

    QString path_;
    int lock_ = -1;  // the owner file, locked
};

// The owner file of a run folder.
QString TraceOwnerFile(const QString& runFolder);

// True when a running instance holds the run folder.
bool TraceRunFolderHeld(const QString& runFolder);

}  // namespace sondrel
