/*
 * Builds and runs the modal dialog that asks which format the next export uses, text or CSV, and
 * whether a report export also saves its chart. One instance is kept between uses. For each
 * export, choose() rewrites the title line and the chart box's visibility, then centres and
 * executes the dialog. chartAsked() is read afterwards for that same export.
 */
#include "report/ui/dialog_export.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "common/ui/twips.h"

namespace sondrel {

void CentreAboveMiddle(QWidget* dialog) {
    const QScreen* screen = dialog->screen();
    if (screen == nullptr)
        return;
    const QRect free = screen->availableGeometry();
    const QSize size = dialog->frameGeometry().size();
    // The dialog is centred vertically and then raised by 100 twips. The max keeps its top edge
    // from rising above the available area when the dialog is nearly as tall as that area.
    const int top =
        std::max(free.top(), free.top() + (free.height() - size.height()) / 2 - Twips(100));
    dialog->move(free.left() + (free.width() - size.width()) / 2, top);
}

DialogExport::DialogExport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DialogExport"));
    setWindowTitle(QStringLiteral(" 导出"));
    setFixedSize(Twips(4680), Twips(2295));
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(label1_, 240, 180, 4200, 300);
    auto* label2 = new QLabel(QStringLiteral("使用以下格式："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    PlaceTwips(label2, 240, 600, 3000, 300);
    option1_ = new QRadioButton(QStringLiteral("文本"), this);
    option1_->setObjectName(QStringLiteral("Option1"));
    // Text is the default. Because the dialog is kept, a later choice of CSV stays checked for the
    // next export.
    option1_->setChecked(true);
    PlaceTwips(option1_, 480, 960, 2400, 300);
    option2_ = new QRadioButton(QStringLiteral("CSV / Excel"), this);
    option2_->setObjectName(QStringLiteral("Option2"));
    PlaceTwips(option2_, 480, 1320, 2400, 300);
    checkChart_ = new QCheckBox(QStringLiteral("同时导出图表"), this);
    checkChart_->setObjectName(QStringLiteral("CheckChart"));
    PlaceTwips(checkChart_, 480, 1740, 2800, 300);
    checkChart_->hide();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    PlaceTwips(ok, 3360, 840, 1095, 375);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    PlaceTwips(cancel, 3360, 1320, 1095, 375);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<ExportFormat> DialogExport::choose(ExportSource source) {
    if (source == ExportSource::Ping)
        label1_->setText(QStringLiteral("导出侦测测试结果"));
    else if (source == ExportSource::Report)
        label1_->setText(QStringLiteral("导出摘要报告"));
    else
        label1_->setText(QStringLiteral("导出 ip 扫描测试结果"));
    checkChart_->setVisible(source == ExportSource::Report);
    CentreAboveMiddle(this);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return option1_->isChecked() ? ExportFormat::Text : ExportFormat::Csv;
}

bool DialogExport::chartAsked() const {
    // The hidden check matters because the box keeps its tick: without it, a tick left from a
    // report export would be read after a ping or scan export.
    return !checkChart_->isHidden() && checkChart_->isChecked();
}

}  // namespace sondrel
