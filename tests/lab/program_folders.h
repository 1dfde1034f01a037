#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sondrel::lab {

// The folders of one run of the program inside a lab: data, settings, runtime and home of its
// own, and a target list it wrote itself, so that the machine's default list (gateway, name
// servers, public names) is never in reach.
class ProgramFolders {
  public:
    static QString program() { return QStringLiteral(SONDREL_BINARY_DIR "/src/sondrel"); }

    explicit ProgramFolders(const QStringList& entries = {QStringLiteral("ALoop,127.0.0.1")}) {
        EXPECT_TRUE(data_.isValid() && runtime_.isValid());
        QDir().mkpath(dataFolder());
        QDir().mkpath(data_.path() + "/home");
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        QFile list(dataFolder() + "Quibbet_DB1.txt");
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        list.write((entries.join("\r\n") + "\r\n \r\n").toUtf8());
    }
    QString dataFolder() const { return data_.path() + "/SondrelDataBas/"; }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data_.path());
        env.insert("XDG_CONFIG_HOME", data_.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("HOME", data_.path() + "/home");
        return env;
    }
    QByteArray file(const QString& name) const {
        QFile f(dataFolder() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

  private:
    QTemporaryDir data_;
    QTemporaryDir runtime_;
};

}  // namespace sondrel::lab
