/*
 * Stands in for FileDialogs in the report tests: each method returns the answer a test stored
 * beforehand in the public fields and records its arguments. A test sets format, chart, the paths
 * and openError, runs the export code, then reads sources, asked and opened.
 */
#pragma once

#include <QStringList>

#include "report/export_frame.h"

namespace sondrel::testing {

// Answers the export dialogs as the test set them, and records what they were asked.
class FakeFileDialogs final : public FileDialogs {
  public:
    std::optional<ExportFormat> chooseExportFormat(ExportSource source) override {
        sources.append(source);
        return format;
    }
    QString saveFileName(const QString& title, const QString& folder, const QString& defaultName,
                         const QString& extension) override {
        asked << title << folder << defaultName << extension;
        return savePath;
    }
    QString openFileName(const QString& folder) override {
        asked << folder;
        return openPath;
    }
    bool openFile(const QString& path, QString* error) override {
        opened << path;
        // A non-empty openError makes the call fail, and it is copied out only when the caller
        // passes an error pointer.
        if (!openError.isEmpty() && error)
            *error = openError;
        return openError.isEmpty();
    }

    bool chartAsked() const override { return chart; }

    std::optional<ExportFormat> format = ExportFormat::Text;
    bool chart = false;
    QString savePath;
    QString openPath;
    QString openError;
    QList<ExportSource> sources;
    QStringList asked;
    QStringList opened;
};

}  // namespace sondrel::testing
