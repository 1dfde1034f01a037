#pragma once

#include <QList>
#include <QString>

#include "targets/local_network.h"
#include "targets/target_list.h"
#include "targets/target_request.h"

namespace sondrel {

class UserPrompts;

// What a command reads before it runs: the data folder and the target list in it, from which
// "/N/" positions take their entries.
struct CommandTargets {
    explicit CommandTargets(UserPrompts& prompts);

    // The entries at the list positions, the last one current; no position is a start without
    // a selection, as in the window.
    TargetRequest entriesAt(const QList<int>& positions) const;
    // One target typed in the manual box.
    static TargetRequest single(const QString& target);

    QString dataFolder;
    SystemLocalNetwork network;
    TargetList list;
};

}  // namespace sondrel
