#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "watch/alert_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace sondrel {

// The alert rules of the window's ping tests (`dlgAlertRules`): the set of every target and
// one per list entry chosen in `cboAlertEntry`, edited one rule a line in `txtAlertRules` (an
// entry without lines uses the set of every target), the on-alert program `txtOnAlert`, the
// desktop notifications `chkNotify` and the metrics address `txtMetrics`. OK checks every set
// and the address: a fault is shown in `lblAlertError` and nothing is written; otherwise the
// file is replaced.
class DialogAlertRules : public QDialog {
    Q_OBJECT
  public:
    DialogAlertRules(QString path, const QStringList& entryTitles, QWidget* parent = nullptr);

    // What the dialog shows now, as OK would write it.
    AlertSettings edited();
    void accept() override;

  private:
    void buildForm(const QStringList& entryTitles);
    void showSettings(const AlertSettings& settings);
    void entryChosen(int item);
    void keepShownRules();
    void fail(const QString& reason);

    QString path_;
    AlertSettings settings_;
    int shownItem_ = 0;  // 0: the set of every target, else the entry of that item
    QComboBox* entry_ = nullptr;
    QPlainTextEdit* rules_ = nullptr;
    QLineEdit* onAlert_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QLineEdit* metrics_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace sondrel
