/*
 * Runs the modal dialog where the operator picks where ping logs are written. A radio button for
 * each source kind switches a stacked page of connection fields, and a group of eight editable
 * boxes maps the row's values to table columns. Each exec first reloads the set-up file into the
 * controls through Form_Load and showSetup, and falls back to the default database when nothing is
 * set up. OK turns the controls back into a DbSetup with setupFromControls and writes the file.
 * Only when that write succeeds does it store the result in the caller's set-up, mark it confirmed
 * and close. Errors reach the operator through the prompts object.
 */
#include "db/ui/dialog_db_setup.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "common/text_file.h"
#include "db/default_database.h"

namespace sondrel {

namespace {

// Secret fields hide their text with the password echo mode.
QLineEdit* lineEdit(QWidget* parent, const char* name, bool secret = false) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QComboBox* comboBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Editable, so a name that is not in the list can be typed; NoInsert keeps typed text out of
    // the list, and currentText returns it as typed.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No button becomes the dialog's default when it takes the focus.
    b->setAutoDefault(false);
    return b;
}

QFrame* page(const char* name) {
    // Made without a parent; the stacked widget takes ownership when the page is added to it.
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// The mapping boxes, in the order of the columns of a row, with their labels.
constexpr std::pair<const char*, const char*> MappingBoxes[] = {
    {"ComboIP", "IP 地址"}, {"ComboHost", "主机名"},         {"ComboDate", "日期"},
    {"ComboTime", "时间"},  {"ComboSize", "发送缓冲大小："}, {"ComboRoundTrip", "往返时间"},
    {"ComboTTL", "TTL:"},   {"ComboStatus", "状态"}};

}  // namespace

DialogDBSetup::DialogDBSetup(QString dataFolder, DbSetup& setup, UserPrompts& prompts,
                             QWidget* parent)
    : QDialog(parent),
      dataFolder_(std::move(dataFolder)),
      setup_(setup),
      prompts_(prompts),
      option1_(new QRadioButton(QStringLiteral("Access"), this)),
      option2_(new QRadioButton(QStringLiteral("SQL Server"), this)),
      option3_(new QRadioButton(QStringLiteral("ODBC"), this)),
      pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("DialogDBSetup"));
    setWindowTitle(QStringLiteral("数据库安装程序"));
    setModal(true);
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_->setObjectName(QStringLiteral("Option2"));
    option3_->setObjectName(QStringLiteral("Option3"));
    auto* kinds = new QHBoxLayout;
    for (QRadioButton* option : {option1_, option2_, option3_})
        kinds->addWidget(option);
    // Added in the order of the options, so page 0 is Access, 1 SQL Server and 2 ODBC, as the
    // toggled handlers expect.
    pages_->addWidget(buildAccessPage());
    pages_->addWidget(buildSqlServerPage());
    pages_->addWidget(buildOdbcPage());
    // toggled also fires for the button that is turned off; only the one turned on switches the
    // page.
    connect(option1_, &QRadioButton::toggled, this, [this](bool on) { on ? showPage(0) : void(); });
    connect(option2_, &QRadioButton::toggled, this, [this](bool on) { on ? showPage(1) : void(); });
    connect(option3_, &QRadioButton::toggled, this, [this](bool on) { on ? showPage(2) : void(); });
    auto* ok = button(this, "OKButton", QStringLiteral("OK"));
    auto* cancel = button(this, "CancelButton", QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &DialogDBSetup::OKButton_Click);
    connect(cancel, &QPushButton::clicked, this, &DialogDBSetup::CancelButton_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kinds);
    layout->addWidget(pages_);
    layout->addWidget(buildMapping());
    layout->addLayout(buttons);
}

QWidget* DialogDBSetup::buildAccessPage() {
    QFrame* frame = page("Frame1");
    textAccessPath_ = lineEdit(frame, "TextAccessPath");
    textAccessPsw_ = lineEdit(frame, "TextAccessPsw", true);
    comboAccessTable_ = comboBox(frame, "ComboAccessTable");
    // The dialog watches the focus on this box so it can list tables when the box is entered
    // empty; see eventFilter.
    comboAccessTable_->installEventFilter(this);
    auto* browse = button(frame, "Command10", QStringLiteral("..."));
    auto* connectButton = button(frame, "CmdConnectAccess", QStringLiteral("连接"));
    auto* path = new QHBoxLayout;
    path->addWidget(textAccessPath_);
    path->addWidget(browse);
    auto* form = new QFormLayout(frame);
    form->addRow(QStringLiteral("文件:"), path);
    form->addRow(QStringLiteral("密码:"), textAccessPsw_);
    form->addRow(QString(), connectButton);
    form->addRow(QStringLiteral("表:"), comboAccessTable_);
    connect(browse, &QPushButton::clicked, this, &DialogDBSetup::Command10_Click);
    connect(connectButton, &QPushButton::clicked, this, &DialogDBSetup::CmdConnectAccess_Click);
    connect(comboAccessTable_, &QComboBox::activated, this, &DialogDBSetup::ComboAccessTable_Click);
    return frame;
}

QWidget* DialogDBSetup::buildSqlServerPage() {
    QFrame* frame = page("Frame3");
    textServerName_ = lineEdit(frame, "TextServerName");
    comboSQLAuthe_ = comboBox(frame, "ComboSQLAuthe");
    // Index 0, "SQL Server", is what clearControls resets this box to.
    comboSQLAuthe_->addItems({QStringLiteral("SQL Server"), QStringLiteral("Windows")});
    textSQLLogin_ = lineEdit(frame, "TextSQLLogin");
    textSQLPsw_ = lineEdit(frame, "TextSQLPsw", true);
    comboSQLDB_ = comboBox(frame, "ComboSQLDB");
    comboSQLTable_ = comboBox(frame, "ComboSQLTable");
    auto* connectButton = button(frame, "CommandTestSQL", QStringLiteral("Connect"));
    auto* form = new QFormLayout(frame);
    form->addRow(QStringLiteral("服务器:"), textServerName_);
    form->addRow(QStringLiteral("身份验证:"), comboSQLAuthe_);
    form->addRow(QStringLiteral("登录名:"), textSQLLogin_);
    form->addRow(QStringLiteral("密码:"), textSQLPsw_);
    form->addRow(QString(), connectButton);
    form->addRow(QStringLiteral("数据库:"), comboSQLDB_);
    form->addRow(QStringLiteral("表:"), comboSQLTable_);
    connect(connectButton, &QPushButton::clicked, this, &DialogDBSetup::CommandTestSQL_Click);
    connect(comboSQLDB_, &QComboBox::activated, this, &DialogDBSetup::ComboSQLDB_Click);
    connect(comboSQLTable_, &QComboBox::activated, this, &DialogDBSetup::ComboSQLTable_Click);
    return frame;
}

QWidget* DialogDBSetup::buildOdbcPage() {
    QFrame* frame = page("Frame4");
    textODBCDSN_ = lineEdit(frame, "TextODBCDSN");
    textODBCLogin_ = lineEdit(frame, "TextODBCLogin");
    textODBCPsw_ = lineEdit(frame, "TextODBCPsw", true);
    textODBCDB_ = lineEdit(frame, "TextODBCDB");
    comboODBCTable_ = comboBox(frame, "ComboODBCTable");
    auto* newDsn = button(frame, "Command2", QStringLiteral("New DSN"));
    auto* connectButton = button(frame, "Command1", QStringLiteral("Connect"));
    auto* dsn = new QHBoxLayout;
    dsn->addWidget(textODBCDSN_);
    dsn->addWidget(newDsn);
    auto* form = new QFormLayout(frame);
    form->addRow(QStringLiteral("DSN:"), dsn);
    form->addRow(QStringLiteral("登录名:"), textODBCLogin_);
    form->addRow(QStringLiteral("密码:"), textODBCPsw_);
    form->addRow(QStringLiteral("数据库:"), textODBCDB_);
    form->addRow(QString(), connectButton);
    form->addRow(QStringLiteral("表:"), comboODBCTable_);
    connect(newDsn, &QPushButton::clicked, this, &DialogDBSetup::Command2_Click);
    connect(connectButton, &QPushButton::clicked, this, &DialogDBSetup::Command1_Click);
    connect(comboODBCTable_, &QComboBox::activated, this, &DialogDBSetup::ComboODBCTable_Click);
    return frame;
}

QWidget* DialogDBSetup::buildMapping() {
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("FrameMapping"));
    auto* form = new QFormLayout(group);
    // Built in row column order, so mapping_[i] edits columns[i] of the set-up.
    for (const auto& [name, label] : MappingBoxes) {
        QComboBox* box = comboBox(group, name);
        // The labels are kept as UTF-8 bytes and converted here.
        form->addRow(QString::fromUtf8(label), box);
        mapping_ << box;
    }
    return group;
}

void DialogDBSetup::showPage(int page) {
    pages_->setCurrentIndex(page);
}

int DialogDBSetup::exec() {
    // Every showing reloads the file, so the controls keep nothing of a showing that was
    // cancelled.
    Form_Load();
    return QDialog::exec();
}

// Centred across, the top half the free height less 100 twips.
void DialogDBSetup::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        const QRect free = screen->availableGeometry();
        // 100 / 15 is integer division, giving 6 pixels: with 1040 free pixels of height and a
        // 400-pixel dialog, the top sits (640 / 2) - 6 = 314 below the free area's top, and never
        // above it.
        move(free.left() + (free.width() - width()) / 2,
             free.top() + std::max((free.height() - height()) / 2 - 100 / 15, 0));
    }
    QDialog::showEvent(event);
}

bool DialogDBSetup::eventFilter(QObject* watched, QEvent* event) {
    // A file that could not be listed is not tried again by the focus alone: the message box
    // that said so gives the focus back when it closes.
    if (watched == comboAccessTable_ && event->type() == QEvent::FocusIn &&
        comboAccessTable_->count() == 0 && TrimSpaces(textAccessPath_->text()) != failedAccessPath_)
        CmdConnectAccess_Click();
    // The event is always passed on, so the box still gets its focus.
    return QDialog::eventFilter(watched, event);
}

void DialogDBSetup::Form_Load() {
    // Reset for each showing, so only an OK in this showing confirms.
    setupConfirmed_ = false;
    clearControls();
    // A path that failed in an earlier showing is tried again.
    failedAccessPath_.clear();
    // The host name is only a starting value; showSetup overwrites it when the set-up is a SQL
    // Server one.
    textServerName_->setText(QSysInfo::machineHostName());
    option1_->setChecked(true);
    showPage(0);
    // setup_ refers to the caller's set-up, which this read replaces at once, before any OK or
    // Cancel.
    setup_ = ReadDbSetup(dataFolder_ + DbSetupFileName);
    if (!setup_.configured()) {
        QString error;
        // The default database is made only when nothing is set up; if that fails, the controls
        // stay cleared with the Access page shown, and setup_ keeps kind "0".
        if (!EnsureDefaultDatabase(dataFolder_, &error)) {
            report(error, "   Form_Load");
            return;
        }
        setup_ = DefaultDbSetup(dataFolder_);
    }
    showSetup();
}

void DialogDBSetup::clearControls() {
    // findChildren also finds the line edits inside the editable combo boxes; those are left to
    // the combo loops below.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (qobject_cast<QComboBox*>(edit->parent()) == nullptr)
            edit->clear();
    }
    for (QComboBox* box : {comboAccessTable_, comboSQLDB_, comboSQLTable_, comboODBCTable_}) {
        box->clear();
        box->setEditText(QString());
    }
    comboSQLAuthe_->setCurrentIndex(0);
    for (QComboBox* box : std::as_const(mapping_)) {
        box->clear();
        box->setEditText(QString());
    }
}

void DialogDBSetup::showSetup() {
    switch (KindOf(setup_.dbKind)) {
        case DbKindOf::File:
            option1_->setChecked(true);
            textAccessPath_->setText(setup_.accessPath);
            textAccessPsw_->setText(setup_.accessPassword);
            // setEditText shows a name even when it is not among the box's items.
            comboAccessTable_->setEditText(setup_.tableName);
            break;
        case DbKindOf::SqlServer:
            option2_->setChecked(true);
            textServerName_->setText(setup_.sqlServer);
            comboSQLAuthe_->setEditText(setup_.sqlAuthentication);
            textSQLLogin_->setText(setup_.sqlLogin);
            textSQLPsw_->setText(setup_.sqlPassword);
            comboSQLDB_->setEditText(setup_.sqlDatabase);
            comboSQLTable_->setEditText(setup_.tableName);
            break;
        case DbKindOf::Odbc:
            option3_->setChecked(true);
            textODBCDSN_->setText(setup_.odbcDsn);
            textODBCLogin_->setText(setup_.odbcLogin);
            textODBCPsw_->setText(setup_.odbcPassword);
            textODBCDB_->setText(setup_.odbcDatabase);
            comboODBCTable_->setEditText(setup_.tableName);
            break;
    }
    for (int i = 0; i < mapping_.size(); ++i)
        mapping_[i]->setEditText(setup_.columns.value(i));
}

// The selected kind decides: "Access", else "SQL Server", else ODBC.
DbSetup DialogDBSetup::setupFromControls() const {
    DbSetup setup;
    const auto text = [](const QLineEdit* edit) { return TrimSpaces(edit->text()); };
    if (option1_->isChecked()) {
        setup.dbKind = QStringLiteral("1");
        setup.accessPath = text(textAccessPath_);
        setup.accessPassword = text(textAccessPsw_);
        // Table names keep their inner spaces; only the ends are trimmed, below, for every kind.
        setup.tableName = comboAccessTable_->currentText();
    } else if (option2_->isChecked()) {
        setup.dbKind = QStringLiteral("2");
        setup.sqlServer = text(textServerName_);
        setup.sqlAuthentication = TrimSpaces(comboSQLAuthe_->currentText());
        setup.sqlLogin = text(textSQLLogin_);
        setup.sqlPassword = text(textSQLPsw_);
        setup.sqlDatabase = TrimSpaces(comboSQLDB_->currentText());
        setup.tableName = comboSQLTable_->currentText();
    } else {
        // Every other state, no option checked included, is written as ODBC kind "3".
        setup.dbKind = QStringLiteral("3");
        setup.odbcDsn = text(textODBCDSN_);
        setup.odbcLogin = text(textODBCLogin_);
        setup.odbcPassword = text(textODBCPsw_);
        setup.odbcDatabase = text(textODBCDB_);
        setup.tableName = comboODBCTable_->currentText();
    }
    setup.tableName = TrimSpaces(setup.tableName);
    for (const QComboBox* box : mapping_)
        setup.columns << TrimSpaces(box->currentText());
    return setup;
}

void DialogDBSetup::OKButton_Click() {
    const DbSetup setup = setupFromControls();
    // Written before setup_ changes, so a refused or failed write leaves the caller's set-up as it
    // was and keeps the dialog open for correction.
    if (const QString error = WriteDbSetup(dataFolder_ + DbSetupFileName, setup);
        !error.isEmpty()) {
        report(error, "   OKButton_Click");
        return;
    }
    setup_ = setup;
    setupConfirmed_ = true;
    accept();
}

void DialogDBSetup::CancelButton_Click() {
    setupConfirmed_ = false;
    reject();
}

// A file to open; cancelling leaves the path empty.
void DialogDBSetup::Command10_Click() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开....文件"), QString(), QStringLiteral("访问文件 (*.mdb)"));
    // The chosen path is trimmed like every other field.
    textAccessPath_->setText(TrimSpaces(path));
}

// The operator's data source file in the desktop's editor; errors are ignored.
void DialogDBSetup::Command2_Click() {
    const QString path = PrepareOdbcIni();
    // An empty path means there is no file to open.
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DialogDBSetup::report(const QString& error, const char* label) {
    // The label names the method that failed and follows the message after three spaces.
    prompts_.message(error + QString::fromLatin1(label), MessageIcon::Critical);
}

}  // namespace sondrel
