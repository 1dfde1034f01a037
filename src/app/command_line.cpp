/*
 * Reads and writes the ';'-separated argument text. ParseCommandLine splits it into six fields,
 * ApplyCommandLineFields puts fields 1 to 5 into the parameter boxes and turns field 0 into one
 * target or list positions through CommandLinePositions, and CommandLineTargets with
 * BuildCommandLine write it the other way, quoted for a POSIX shell.
 */
#include "app/command_line.h"

#include <cmath>

#include "common/leading_number.h"
#include "common/printable_text.h"
#include "common/user_prompts.h"
#include "targets/target_expansion.h"

namespace sondrel {

CommandLineKind ParseCommandLine(const QString& text, CommandLineFields* fields) {
    if (text.isEmpty())
        return CommandLineKind::None;
    const QStringList parts = text.split(QLatin1Char(';'));
    // One field without ';' is nothing to apply; "a;b" has two fields and is Incorrect, while a
    // target and five box texts give six.
    if (parts.size() == 1)
        return CommandLineKind::None;
    if (parts.size() != 6)
        return CommandLineKind::Incorrect;
    if (fields) {
        fields->targets = parts[0];
        fields->boxTexts = parts.mid(1);
    }
    return CommandLineKind::Apply;
}

QList<int> CommandLinePositions(const QString& targets, int listCount, bool* negative) {
    QList<int> positions;
    if (negative)
        *negative = false;
    // Without '/' field 0 names one target, so there are no positions.
    if (!targets.contains(QLatin1Char('/')))
        return positions;
    for (const QString& piece : targets.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // "/0//2/" yields pieces "0" and "2", since empty pieces are skipped; duplicates and
        // positions at or past listCount are dropped, first-seen order kept.
        const qint32 position = WholeNumber(LeadingNumber(piece));
        // One negative piece throws away every position found, not only itself.
        if (position < 0) {
            if (negative)
                *negative = true;
            return {};
        }
        if (position < listCount && !positions.contains(position))
            positions << position;
    }
    return positions;
}

bool ApplyCommandLineFields(const CommandLineFields& fields, TestParameters& params, int listCount,
                            UserPrompts& prompts, const QString& label,
                            CommandLineTargetChoice* choice) {
    // The box texts are set before field 0 is checked, so they stay set even if the target is then
    // refused; a missing text reads as empty.
    for (int i = 0; i < 5; ++i)
        params.setText(CommandLineBoxes[i], fields.boxTexts.value(i));
    *choice = {};
    if (!fields.targets.contains(QLatin1Char('/'))) {
        // A target that holds a control character is refused before the manual box shows it.
        if (HoldsControlCharacter(SplitTargetText(fields.targets).first)) {
            prompts.message(InvalidItemMessage(fields.targets) + label, MessageIcon::Critical);
            return false;
        }
        choice->single = true;
        choice->target = fields.targets;
        return true;
    }
    bool negative = false;
    choice->positions = CommandLinePositions(fields.targets, listCount, &negative);
    if (negative) {
        prompts.message(CommandLineNegativePositionMessage + label, MessageIcon::Critical);
        return false;
    }
    return true;
}

QString CommandLineTargets(bool hasCurrentItem, const QList<int>& selected,
                           const QString& textPing) {
    QString targets;
    if (hasCurrentItem) {
        targets = QStringLiteral("/");
        for (int position : selected)
            targets += QString::number(position) + QLatin1Char('/');
    }
    // Under three characters means "/" alone with nothing selected, so the manual text is used;
    // selected {4} gives "/4/".
    if (targets.size() < 3)
        targets = textPing.trimmed();
    return targets;
}

namespace {

// Single quotes keep every character, spaces and ";" included, for a POSIX shell.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    // Each single quote closes the quoted run, adds an escaped quote and reopens: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

QString BuildCommandLine(const QString& programPath, const QString& targets,
                         const QStringList& boxTexts) {
    // Targets and the five box texts become one quoted argument, the form ParseCommandLine splits
    // again.
    return shellQuoted(programPath) + QLatin1Char(' ') +
           shellQuoted(targets + QLatin1Char(';') + boxTexts.join(QLatin1Char(';')));
}

}  // namespace sondrel
