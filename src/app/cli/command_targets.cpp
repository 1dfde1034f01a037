/*
 * Loads the data folder and its target list once, at construction, and turns list positions or one
 * typed target into the TargetRequest a command starts from.
 */
#include "app/cli/command_targets.h"

#include "app/data_folder.h"
#include "targets/target_expansion.h"

namespace sondrel {

CommandTargets::CommandTargets(UserPrompts& prompts)
    : dataFolder(LocateDataFolder(prompts)), list(dataFolder, network, prompts) {
    // The list is filled here, so entriesAt reads entries that are already loaded.
    list.Fill_IP_List_2();
}

TargetRequest CommandTargets::entriesAt(const QList<int>& positions) const {
    TargetRequest request;
    if (positions.isEmpty())
        return request;
    for (int position : positions)
        request.selectedEntries.append(list.IPEntries().at(position));
    request.hasCurrentItem = true;
    // The last position given becomes current: positions {2, 0} select entries 2 and 0 and make
    // entry 0 current.
    request.currentEntry = list.IPEntries().at(positions.last());
    request.currentItemText = EntryTitle(request.currentEntry);
    return request;
}

TargetRequest CommandTargets::single(const QString& target) {
    TargetRequest request;
    // A typed target fills both the manual box and the text ping, with no list entry selected.
    request.manualSingle = target;
    request.textPing = target;
    return request;
}

}  // namespace sondrel
