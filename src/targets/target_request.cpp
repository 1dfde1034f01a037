/*
 * Turns a target request into expanded targets and resolves the host names first. start expands
 * twice: once with a collector that only gathers names and returns empty text, then again with the
 * answers of resolveMany. pending_ holds the only strong token, so cancel() or a newer start
 * expires it and the late callback returns without calling done.
 */
#include "targets/target_request.h"

#include <QSet>

#include "common/resolver.h"

namespace sondrel {

void ExpandTargetRequest(ExpandedTargets& targets, const TargetRequest& request,
                         const ResolveFn& resolve) {
    // Priority: manual single, manual group, the text box when no item is current, else the
    // selected entries; the current entry is used only when nothing is selected, targets is still
    // empty and the item has text.
    if (!request.manualSingle.isEmpty()) {
        AddTargetText(targets, request.manualSingle, resolve);
    } else if (!request.manualGroup.isEmpty()) {
        ExpandTargetEntry(targets, request.manualGroup, resolve);
    } else if (!request.hasCurrentItem) {
        AddTargetText(targets, request.textPing, resolve);
    } else {
        for (const QString& entry : request.selectedEntries)
            ExpandTargetEntry(targets, entry, resolve);
        if (request.selectedEntries.isEmpty() && targets.count() == 0 &&
            !request.currentItemText.isEmpty())
            ExpandTargetEntry(targets, request.currentEntry, resolve);
    }
}

void TargetExpansion::start(Resolver& resolver, const TargetRequest& request, Done done) {
    QSet<QString> names;
    ExpandedTargets scratch;
    ExpandTargetRequest(scratch, request, [&names](const QString& host) {
        names.insert(host);
        return QString();
    });
    auto token = std::make_shared<int>(0);
    pending_ = token;
    std::weak_ptr<int> alive = token;
    resolver.resolveMany(QStringList(names.begin(), names.end()),
                         [this, alive, request, done](const Resolver::Resolved& answers) {
                             if (alive.expired())
                                 return;  // cancelled, or a newer start took over
                             pending_.reset();
                             ExpandedTargets targets;
                             ExpandTargetRequest(targets, request, [&answers](const QString& h) {
                                 return answers.value(h);
                             });
                             done(targets);
                         });
}

void TargetExpansion::cancel() {
    pending_.reset();
}

}  // namespace sondrel
