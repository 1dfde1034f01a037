#include "app/ui/scan_page.h"

#include <cstdio>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "app/ui/button_row.h"
#include "app/ui/main_menu.h"
#include "app/ui/run_options.h"
#include "common/ui/twips.h"
#include "scan/scan_run.h"
#include "scan/scan_services.h"
#include "scan/scanner_program.h"
#include "scan/ui/scan_pane.h"
#include "targets/entry_editing.h"
#include "targets/ui/target_list_controller.h"

namespace sondrel {

namespace {

const QString LoadContext = QStringLiteral("   窗口_加载");
// A start while the stopped scan still collects the reports of its workers.
const QString StillCollecting = QStringLiteral("上一次扫描还在收集结果，请稍后再开始新的扫描。");

// Where the pop-up menu of the new group opens in the window, twips.
constexpr int AddGroupMenuLeft = 7680;
constexpr int AddGroupMenuTop = 5920;

}  // namespace

ScanPage::ScanPage(Services services, Parts parts, QObject* parent)
    : QObject(parent), services_(std::move(services)), parts_(parts) {
    setObjectName(QStringLiteral("ScanPage"));
    run_ = std::make_unique<ScanRun>(
        SystemScanServices(services_), services_.state, services_.dataFolder + ScannerProgramName,
        QString::number(QCoreApplication::applicationPid()), QString());
    parts_.buttons.setAvailable(QStringLiteral("Command8"), true);
    connectRun();
    connectPane();
    connectMenu();
    load();
}

// The scan's report socket closes with the page, when the window unloads.
ScanPage::~ScanPage() = default;

ScanReportSocket& ScanPage::reportSocket() {
    return run_->reportSocket();
}

void ScanPage::load() {
    QString error;
    if (const std::optional<QString> worker = PrepareScannerProgram(
            services_.dataFolder, QCoreApplication::applicationDirPath(), &error))
        run_->setWorkerProgram(*worker);
    // Without a worker program a scan start says so; the window loads on.
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    if (!run_->openReportSocket(services_.dataFolder, &error))
        services_.prompts.message(error + LoadContext, MessageIcon::Exclamation);
}

// The range dialog's range goes first; the pending manual single target and group stay.
void ScanPage::start() {
    // A stop tick has left the busy state, but the stopped scan still collects and finishes:
    // the start is refused, and the range dialog's range stays pending as with a busy refusal.
    if (run_->inProgress()) {
        services_.prompts.message(StillCollecting, MessageIcon::Information);
        return;
    }
    ManualTargets& manual = parts_.targets.manual();
    const QString range = manual.range;
    manual.range.clear();
    if (!range.isEmpty()) {
        run_->StartScan(parts_.targets.targetRequest(), range);
        return;
    }
    parts_.targets.startFromSelection(
        [this](TargetRequest& request) { return run_->StartScan(request); });
}

// The stop is the scan's only while the scan pane is in front; with the results pane in front
// it is taken for the stop of a ping test, which leaves the scan running.
void ScanPage::stop() {
    if (parts_.results.isVisible())
        return;
    if (run_->scanning() || services_.state.activityBusy())
        run_->StopScan();
}

void ScanPage::connectRun() {
    ScanRun* run = run_.get();
    connect(run, &ScanRun::pageShown, this, [this] {
        showScanPane();
        parts_.runOptions.selectStartNow();
        parts_.title.clear();
    });
    connect(run, &ScanRun::rowsChanged, this, [this] { parts_.pane.showRows(run_->rows()); });
    connect(run, &ScanRun::textsChanged, this, [this] {
        parts_.pane.showTexts(run_->text2(), run_->labelTotal(), run_->labelActive(),
                              run_->labelInactive(), run_->separator());
    });
    connect(run, &ScanRun::scrollChanged, &parts_.pane, &ScanPane::setScroll);
    connect(run, &ScanRun::viewButtonsShown, &parts_.pane, &ScanPane::setViewButtonsShown);
    parts_.pane.showRows(run->rows());
}

void ScanPage::connectPane() {
    ScanPane* pane = &parts_.pane;
    connect(pane, &ScanPane::scrolled, run_.get(), &ScanRun::VScroll2_Change);
    connect(pane, &ScanPane::viewRequested, this, [this](const QString& filter) {
        parts_.focusRest.setFocus(Qt::OtherFocusReason);
        run_->ShowScanView(filter);
    });
    connect(pane, &ScanPane::addGroupRequested, this, [this] {
        QWidget* window = parts_.results.parentWidget();
        const QPoint at(Twips(AddGroupMenuLeft), Twips(AddGroupMenuTop));
        parts_.menu.menu(QStringLiteral("mnuAddG2"))->popup(window->mapToGlobal(at));
    });
    connect(pane, &ScanPane::minimiseClicked, this, &ScanPage::showResultsPane);
    auto* image2 = new QToolButton(&parts_.results);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setToolTip(QStringLiteral("最小化平窗口"));
    image2->setIcon(image2->style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    image2->setAutoRaise(true);
    image2->setGeometry(TwipsRect(11370, 30, 300, 300));
    connect(image2, &QToolButton::clicked, this, &ScanPage::showScanPane);
}

void ScanPage::connectMenu() {
    const std::pair<const char*, const char*> items[] = {
        {"mnuAddG2Active", "活动"}, {"mnuAddG2Inactive", "非活动"}, {"mnuAddG2All", "全部"}};
    for (const auto& [name, filter] : items) {
        const QString f = QString::fromUtf8(filter);
        connect(parts_.menu.action(QString::fromLatin1(name)), &QAction::triggered, this,
                [this, f] { addScanResultsAsGroup(f); });
    }
}

void ScanPage::showScanPane() {
    parts_.targets.hidePopup();
    parts_.results.hide();
    parts_.consolePane.hide();
    parts_.pane.show();
    parts_.pane.raise();
}

void ScanPage::showResultsPane() {
    parts_.targets.hidePopup();
    parts_.pane.hide();
    parts_.consolePane.hide();
    parts_.results.show();
}

void ScanPage::addScanResultsAsGroup(const QString& filter) {
    QList<ScannedAddress> rows;
    for (const ScanRecord& record : run_->ScanResults())
        rows.append({record.Address, record.PingResult.trimmed(), record.HostName});
    parts_.targets.editor().AddScanResultsAsGroup(rows, filter);
}

}  // namespace sondrel
