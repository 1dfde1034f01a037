/*
 * Edits the AlertSettings stored at path_. The constructor builds the form, loads the file and
 * shows it; settings_ is the working copy. The rules box shows one set at a time: combo item 0
 * shows the set of every target, and any other item shows one entry's set. Switching entries, and
 * calling edited(), first fold the box text back into settings_ through keepShownRules(). accept()
 * validates and saves, and on failure leaves the dialog open with the reason in the error label.
 */
#include "watch/ui/dialog_alert_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// Splits on '\n', trims each line and drops blank ones: " down:3 \n\n rtt:200ms/5" gives "down:3"
// and "rtt:200ms/5".
QStringList RuleLines(const QString& text) {
    QStringList rules;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString rule = line.trimmed();
        if (!rule.isEmpty())
            rules.append(rule);
    }
    return rules;
}

// Sets the object name and returns the widget, so each widget is created and named in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

DialogAlertRules::DialogAlertRules(QString path, const QStringList& entryTitles, QWidget* parent)
    : QDialog(parent), path_(std::move(path)) {
    setObjectName(QStringLiteral("dlgAlertRules"));
    setWindowTitle(QStringLiteral("告警规则"));
    buildForm(entryTitles);
    AlertSettings stored;
    QString error;
    // A load failure is shown but does not stop the dialog; the form shows whatever Load left in
    // `stored`.
    if (!AlertSettings::Load(path_, &stored, &error))
        fail(error);
    showSettings(stored);
}

void DialogAlertRules::buildForm(const QStringList& entryTitles) {
    entry_ = Named(new QComboBox(this), "cboAlertEntry");
    entry_->addItem(QStringLiteral("所有目标"));
    // Empty titles and repeats are skipped, so each title has one item and matches one key of
    // entryRules. A title equal to item 0's text is also skipped, because findText finds item 0.
    for (const QString& title : entryTitles)
        if (!title.isEmpty() && entry_->findText(title, Qt::MatchExactly) < 0)
            entry_->addItem(title);
    rules_ = Named(new QPlainTextEdit(this), "txtAlertRules");
    rules_->setPlaceholderText(QStringLiteral("down:3\nloss:50%/10\nrtt:200ms/5"));
    onAlert_ = Named(new QLineEdit(this), "txtOnAlert");
    notify_ = Named(new QCheckBox(QStringLiteral("显示桌面通知"), this), "chkNotify");
    metrics_ = Named(new QLineEdit(this), "txtMetrics");
    metrics_->setPlaceholderText(QStringLiteral("127.0.0.1:9464"));
    error_ = Named(new QLabel(this), "lblAlertError");
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdAlertOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdAlertCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogAlertRules::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DialogAlertRules::reject);
    // Connected after the items are added, so filling the combo never calls entryChosen before the
    // rules box exists.
    connect(entry_, &QComboBox::currentIndexChanged, this, &DialogAlertRules::entryChosen);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("目标:"), entry_);
    form->addRow(QStringLiteral("规则 (每行一条):"), rules_);
    form->addRow(QStringLiteral("告警时运行的程序:"), onAlert_);
    form->addRow(QString(), notify_);
    form->addRow(QStringLiteral("指标地址 (地址:端口):"), metrics_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
}

void DialogAlertRules::showSettings(const AlertSettings& settings) {
    settings_ = settings;
    // The box starts on the set of every target.
    shownItem_ = 0;
    entry_->setCurrentIndex(0);
    rules_->setPlainText(settings_.rules.join(QLatin1Char('\n')));
    onAlert_->setText(settings_.onAlert);
    notify_->setChecked(settings_.notify);
    metrics_->setText(settings_.metrics);
}

// The rules shown are kept for their set before another set is shown.
void DialogAlertRules::entryChosen(int item) {
    keepShownRules();
    shownItem_ = item;
    // An entry with no stored rules shows an empty box.
    const QStringList rules =
        item == 0 ? settings_.rules : settings_.entryRules.value(entry_->itemText(item));
    rules_->setPlainText(rules.join(QLatin1Char('\n')));
}

void DialogAlertRules::keepShownRules() {
    const QStringList rules = RuleLines(rules_->toPlainText());
    if (shownItem_ == 0) {
        settings_.rules = rules;
        return;
    }
    const QString title = entry_->itemText(shownItem_);
    // An emptied entry loses its own set and so falls back to the set of every target; any other
    // text replaces the entry's set.
    if (rules.isEmpty())
        settings_.entryRules.remove(title);
    else
        settings_.entryRules.insert(title, rules);
}

AlertSettings DialogAlertRules::edited() {
    // Folds the box text in first, so the set on screen is not lost.
    keepShownRules();
    AlertSettings settings = settings_;
    settings.onAlert = onAlert_->text().trimmed();
    settings.notify = notify_->isChecked();
    settings.metrics = metrics_->text().trimmed();
    return settings;
}

void DialogAlertRules::accept() {
    const AlertSettings settings = edited();
    QString error;
    if (!settings.validate(&error))
        return fail(error);
    // With an empty path the settings are validated but nothing is written, and the dialog still
    // accepts. On either failure the early return keeps the dialog open.
    if (!path_.isEmpty() && !settings.save(path_, &error))
        return fail(error);
    QDialog::accept();
}

// Only sets the label text. Each new reason replaces the last, and the label is not cleared when
// OK succeeds.
void DialogAlertRules::fail(const QString& reason) {
    error_->setText(reason);
}

}  // namespace sondrel
