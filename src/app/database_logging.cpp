/*
 * Turns on database logging for a ping test when the stored IfDB setting is true and the database
 * setup file is configured, returning whether it did. Each reply sink the test asks for is a new
 * DbReplySink whose link changes are reported on stderr with the count of rows not written.
 */
#include "app/database_logging.h"

#include <cstdio>

#include "app/settings_binding.h"
#include "db/db_reply_sink.h"
#include "db/db_setup.h"
#include "engine/ping_test.h"

namespace sondrel {

bool UseStoredDatabaseLogging(PingTest& test, const QString& dataFolder, UserPrompts& prompts,
                              const QString& settingsPath) {
    Settings settings(settingsPath);
    settings.ReadSettings();
    const std::optional<bool> stored = StoredCheck(settings, Setting::IfDB);
    // An unset or false setting leaves the test without a sink.
    if (!stored || !*stored)
        return false;
    const DbSetup setup = ReadDbSetup(dataFolder + DbSetupFileName);
    if (!setup.configured())
        return false;
    // setup and the folder are captured by value, prompts by reference, so prompts must outlive
    // every sink the test makes.
    test.setReplySinkFactory([setup, dataFolder, &prompts] {
        auto sink = std::make_unique<DbReplySink>(setup, dataFolder, prompts);
        sink->setLinkNotice([](bool lost, qint32 failed) {
            const QString line =
                lost ? QStringLiteral("Database logging: the connection was lost, reconnecting")
                     : QStringLiteral("Database logging: connected again");
            std::fprintf(stderr, "%s (%d rows not written so far)\n", line.toUtf8().constData(),
                         int(failed));
            std::fflush(stderr);
        });
        return sink;
    });
    return true;
}

}  // namespace sondrel
