#include "MainForm.h"

#include "ConfigurationData.h"
#include "Dialogs.h"
#include "Errors.h"
#include "IntegerText.h"
#include "MainFormTables.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The icons live in this static library: register them before first use.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace velto {

namespace {

const QString kNotLoaded = QStringLiteral("Не е зареден конфигурационнен файл!");
const QString kInitCaption = QStringLiteral("Инициализация");
const QString kRefusedCaption = QStringLiteral("Отказ");
constexpr int kInformation = 64; // OK, information icon
constexpr int kStop = 16;        // OK, stop icon
constexpr int kYesNoCancel = 51; // Yes/No/Cancel, warning icon
constexpr int kCancel = 2;
constexpr int kYes = 6;
constexpr int kRowHeight = 21; // every row of the groups
// Masked characters show as "*" whatever the style's own choice.
const QString kStarMask = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");

QFont defaultFont() {
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// The hint line and the stars of mandatory fields.
QFont hintFont(const QFont& base) {
    QFont font = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                     ? QFont(QStringLiteral("MS Sans Serif"))
                     : base;
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

QPixmap renderSvg(const QString& resource, int size, qreal ratio) {
    QSvgRenderer renderer(resource);
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Refuses typed characters other than the digits 0 to 9, one keystroke at a time, whatever the box
// already holds (the program may have put a negative number there). Pasted text reaches the box and
// fails the integer conversion at save.
class TDigitsOnlyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // With Ctrl (or Ctrl+Shift) it is a shortcut such as select-all, which types nothing.
            const auto held = key->modifiers() &
                              (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
            return held != Qt::ControlModifier && held != (Qt::ControlModifier | Qt::ShiftModifier) &&
                   refused(key->text());
        }
        if (event->type() == QEvent::InputMethod)
            return refused(static_cast<QInputMethodEvent*>(event)->commitString());
        return QObject::eventFilter(watched, event);
    }

private:
    // Control characters (Backspace, Ctrl+V, ...) are keys, not typed characters.
    static bool refused(const QString& typed) {
        return std::any_of(typed.begin(), typed.end(), [](QChar ch) {
            return ch.unicode() >= 32 && ch.unicode() != 127 && (ch < u'0' || ch > u'9');
        });
    }
};

// Not blank and free of what the platform refuses in a path.
void checkUsablePath(const QString& path) {
    if (path.trimmed().isEmpty())
        throw EArgumentException("Empty file name");
#ifdef Q_OS_WIN
    const auto forbidden = [](QChar ch) {
        return ch.unicode() < 32 || QStringLiteral("<>\"|?*").contains(ch);
    };
#else
    const auto forbidden = [](QChar ch) { return ch.unicode() == 0; };
#endif
    if (std::any_of(path.begin(), path.end(), forbidden))
        throw EArgumentException("Invalid file name");
}

} // namespace

TfrmMain::TfrmMain(IDialogs& dialogs, TRestServerConfiguration& config, QString exeDir, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), config_(config), exeDir_(std::move(exeDir)) {
    ::initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velto Rest Configuration Editor"));
    setFont(defaultFont());
    createControls();
    bindEvents();
    resize(588, 595);
    setMinimumSize(580, 550);
}

void TfrmMain::createControls() {
    const QFont starFont = hintFont(font());
    QPalette red = palette();
    red.setColor(QPalette::WindowText, Qt::red);

    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    const auto label = [&](const char* name, const QString& text) { return named(new QLabel(text), name); };
    const auto star = [&](const char* name) {
        auto* ast = label(name, QStringLiteral("*"));
        ast->setFont(starFont);
        ast->setPalette(red);
        return ast;
    };
    // A label with the star of a mandatory field right after it.
    const auto starred = [&](QLabel* caption, QLabel* ast) {
        auto* row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(caption);
        row->addWidget(ast);
        row->addStretch();
        return row;
    };
    auto* digitsOnly = new TDigitsOnlyFilter(this);
    const auto edit = [&](const char* name, bool digits = false) {
        auto* box = named(new QLineEdit, name);
        box->setFixedHeight(kRowHeight);
        if (digits)
            box->installEventFilter(digitsOnly);
        return box;
    };
    const auto list = [&](const char* name) {
        auto* combo = named(new QComboBox, name);
        combo->setFixedHeight(kRowHeight);
        return combo;
    };
    const auto dots = [&](const char* name) {
        auto* button = named(new QPushButton(QStringLiteral("...")), name);
        button->setFixedSize(25, kRowHeight);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    const auto group = [&](const char* name, const QString& caption) {
        return named(new QGroupBox(caption), name);
    };

    // File bar.
    auto* pnlFile = named(new QWidget, "pnlFile");
    pnlFile->setFixedHeight(41);
    auto* fileRow = new QHBoxLayout(pnlFile);
    fileRow->setContentsMargins(8, 0, 8, 0);
    fileRow->addWidget(label("lblFilePath", QStringLiteral("Конфигурационен файл:")));
    edtFilePath = edit("edtFilePath");
    fileRow->addWidget(edtFilePath, 1);
    btnOpenConfigFile = dots("btnOpenConfigFile");
    fileRow->addWidget(btnOpenConfigFile);

    // Server connection.
    auto* gbxServerSettings =
        group("gbxServerSettings", QStringLiteral(" Параметри за връзка с Велто Server "));
    auto* serverGrid = new QGridLayout(gbxServerSettings);
    edtHost = edit("edtHost");
    edtHost->setFixedWidth(150);
    edtCommandPort = edit("edtCommandPort", true);
    edtFilePort = edit("edtFilePort", true);
    serverGrid->addLayout(starred(label("lblHost", QStringLiteral("Машина:")), star("lblAst1")), 0, 0);
    serverGrid->addWidget(edtHost, 0, 1);
    serverGrid->setColumnMinimumWidth(2, 16);
    serverGrid->addLayout(starred(label("lblCommandPort", QStringLiteral("Команден порт:")), star("lblAst2")),
                          0, 3);
    serverGrid->addWidget(edtCommandPort, 0, 4);
    serverGrid->addLayout(starred(label("lblFilePort", QStringLiteral("Файлов порт:")), star("lblAst3")), 1,
                          3);
    serverGrid->addWidget(edtFilePort, 1, 4);
    serverGrid->setColumnStretch(4, 1);

    // Database entries.
    auto* gbxDbSettings = group("gbxDbSettings", QStringLiteral(" Бази "));
    auto* dbRows = new QVBoxLayout(gbxDbSettings);
    auto* dbRow1 = new QHBoxLayout;
    cbConfiguration = list("cbConfiguration");
    cbConfiguration->setFixedWidth(160);
    btnAddConfigId = named(new QPushButton(QStringLiteral("+")), "btnAddConfigId");
    btnAddConfigId->setFixedSize(kRowHeight, kRowHeight);
    edtDatabaseID = edit("edtDatabaseID", true);
    edtDatabaseID->setMinimumWidth(50);
    dbRow1->addWidget(label("lblConfiguration", QStringLiteral("Име:")));
    dbRow1->addWidget(star("lblAst4"));
    dbRow1->addWidget(cbConfiguration);
    dbRow1->addWidget(btnAddConfigId);
    dbRow1->addSpacing(16);
    dbRow1->addWidget(label("lblDatabaseID", QStringLiteral("Идентификатор на базата:")));
    dbRow1->addWidget(star("lblAct5"));
    dbRow1->addWidget(edtDatabaseID, 1);
    auto* dbRow2 = new QHBoxLayout;
    edtUsername = edit("edtUsername");
    edtUsername->setFixedWidth(110);
    edtPassword = edit("edtPassword");
    edtPassword->setFixedWidth(100);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(kStarMask);
    cbClientMode = list("cbClientMode");
    cbClientMode->addItems({QStringLiteral("Стандартен"), QStringLiteral("Портал")});
    cbClientMode->setCurrentIndex(-1);
    cbClientMode->setFixedWidth(105);
    dbRow2->addWidget(label("lblUserName", QStringLiteral("Потребител:")));
    dbRow2->addWidget(edtUsername);
    dbRow2->addSpacing(10);
    dbRow2->addWidget(label("lblPassword", QStringLiteral("Парола:")));
    dbRow2->addWidget(edtPassword);
    dbRow2->addSpacing(10);
    dbRow2->addWidget(label("lblClientMode", QStringLiteral("Режим:")));
    dbRow2->addWidget(cbClientMode);
    dbRow2->addStretch();
    dbRows->addLayout(dbRow1);
    dbRows->addLayout(dbRow2);

    // System parameters.
    auto* pnlSysParams = group("pnlSysParams", QStringLiteral(" Ситемни параметри "));
    auto* sysGrid = new QGridLayout(pnlSysParams);
    edtSysLogFile = edit("edtSysLogFile");
    btnOpenLogFile = dots("btnOpenLogFile");
    cbEventLogLevel = list("cbEventLogLevel");
    cbEventLogLevel->setFixedWidth(200);
    auto* lblServiceName = label("lblServiceName", QStringLiteral("Име на service:"));
    edtServiceName = edit("edtServiceName");
    cbAuthMode = list("cbAuthMode");
    cbAuthMode->setFixedWidth(200);
    FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
    auto* lblPortalUrl = label("lblPortalUrl", QStringLiteral("Url на портала:"));
    edtPortalUrl = edit("edtPortalUrl");
    edtPortNo = edit("edtPortNo", true);
    edtPortNo->setFixedWidth(80);
    chbUseSSL = named(new QCheckBox(QStringLiteral("Използвай SSL")), "chbUseSSL");
    chbUseSSL->setLayoutDirection(Qt::RightToLeft); // box right of the caption
    for (QWidget* hidden : {static_cast<QWidget*>(lblServiceName), static_cast<QWidget*>(edtServiceName),
                            static_cast<QWidget*>(lblPortalUrl), static_cast<QWidget*>(edtPortalUrl)})
        hidden->setVisible(false);
    sysGrid->addWidget(label("lblSysLogFile", QStringLiteral("Системен журнален файл:")), 0, 0);
    sysGrid->addWidget(edtSysLogFile, 0, 1, 1, 4);
    sysGrid->addWidget(btnOpenLogFile, 0, 5);
    sysGrid->addWidget(label("lblEventLogLevel", QStringLiteral("Ниво на журнала за събития:")), 1, 0);
    sysGrid->addWidget(cbEventLogLevel, 1, 1);
    sysGrid->addWidget(lblServiceName, 1, 3);
    sysGrid->addWidget(edtServiceName, 1, 4);
    sysGrid->addWidget(label("lblAuthMode", QStringLiteral("Режим за вход:")), 2, 0);
    sysGrid->addWidget(cbAuthMode, 2, 1);
    sysGrid->addWidget(lblPortalUrl, 2, 3);
    sysGrid->addWidget(edtPortalUrl, 2, 4);
    sysGrid->addLayout(starred(label("lblPortNo", QStringLiteral("Порт за връзка:")), star("lblAct6")), 3, 0);
    sysGrid->addWidget(edtPortNo, 3, 1, Qt::AlignLeft);
    sysGrid->addWidget(chbUseSSL, 3, 3, Qt::AlignLeft);
    // The stretching column holds only hidden boxes: a spacer gives it the width instead of the check box.
    sysGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 3, 4);
    sysGrid->setColumnStretch(4, 1);

    // SSL.
    gbxSSL = group("gbxSSL", QStringLiteral(" Параметри за SSL връзка "));
    auto* sslGrid = new QGridLayout(gbxSSL);
    edtRootCert = edit("edtRootCert");
    btnOpenRootCert = dots("btnOpenRootCert");
    edtCertFile = edit("edtCertFile");
    btnOpenCertFile = dots("btnOpenCertFile");
    edtKeyFile = edit("edtKeyFile");
    btnOpenKeyFile = dots("btnOpenKeyFile");
    edtKeyPassword = edit("edtKeyPassword");
    edtKeyPassword->setEchoMode(QLineEdit::Password);
    edtKeyPassword->setStyleSheet(kStarMask);
    sslGrid->addWidget(label("lblRootCert", QStringLiteral("RootCert файл:")), 0, 0);
    sslGrid->addWidget(edtRootCert, 0, 1);
    sslGrid->addWidget(btnOpenRootCert, 0, 2);
    sslGrid->addWidget(label("lblCertFile", QStringLiteral("Cert файл:")), 1, 0);
    sslGrid->addWidget(edtCertFile, 1, 1);
    sslGrid->addWidget(btnOpenCertFile, 1, 2);
    sslGrid->addWidget(label("lblKeyFile", QStringLiteral("Key файл:")), 2, 0);
    sslGrid->addWidget(edtKeyFile, 2, 1);
    sslGrid->addWidget(btnOpenKeyFile, 2, 2);
    sslGrid->addWidget(label("lblKeyPassword", QStringLiteral("Парола за Key.pem:")), 3, 0);
    sslGrid->addWidget(edtKeyPassword, 3, 1, 1, 2);
    sslGrid->setColumnStretch(1, 1);

    // Configuration area.
    auto* pnlConfiguration = named(new QWidget, "pnlConfiguration");
    auto* configLayout = new QVBoxLayout(pnlConfiguration);
    configLayout->setContentsMargins(2, 0, 2, 0);
    pgcConfigurations = named(new QTabWidget, "pgcConfigurations");
    auto* ts1 = named(new QWidget, "ts1");
    auto* pageLayout = new QVBoxLayout(ts1);
    // Compact enough that every row keeps its height in the smallest window.
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(2);
    for (QGroupBox* box : {gbxServerSettings, gbxDbSettings, pnlSysParams, gbxSSL}) {
        box->layout()->setContentsMargins(8, 2, 8, 4);
        box->layout()->setSpacing(3);
        pageLayout->addWidget(box);
    }
    for (QGridLayout* grid : {serverGrid, sysGrid, sslGrid})
        grid->setHorizontalSpacing(6);
    pageLayout->addStretch();
    pgcConfigurations->addTab(ts1, QStringLiteral("Конфигурация"));
    configLayout->addWidget(pgcConfigurations);

    // Bottom bar.
    auto* pnlBottom = named(new QWidget, "pnlBottom");
    pnlBottom->setFixedHeight(75);
    auto* bottomLayout = new QVBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 6);
    bottomLayout->setSpacing(2);
    auto* pnlHint = label("pnlHint", QStringLiteral("Отбелязаните със звезда полета са задължителни !"));
    pnlHint->setFont(starFont);
    pnlHint->setPalette(red);
    pnlHint->setAlignment(Qt::AlignCenter);
    pnlHint->setFixedHeight(23);
    bottomLayout->addWidget(pnlHint);
    const qreal ratio = devicePixelRatioF();
    QFont bold = font();
    bold.setBold(true);
    const auto bigButton = [&](const char* name, const QString& caption) {
        auto* button = named(new QPushButton(caption), name);
        button->setFixedSize(90, 30);
        button->setFont(bold);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    QIcon diskette;
    diskette.addPixmap(renderSvg(QStringLiteral(":/icons/diskette.svg"), 24, ratio), QIcon::Normal);
    diskette.addPixmap(renderSvg(QStringLiteral(":/icons/diskette-disabled.svg"), 24, ratio),
                       QIcon::Disabled);
    btnSave = bigButton("btnSave", QStringLiteral("Запис"));
    btnSave->setIcon(diskette);
    btnExit = bigButton("btnExit", QStringLiteral("Изход"));
    btnExit->setIcon(QIcon(renderSvg(QStringLiteral(":/icons/door.svg"), 24, ratio)));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnSave);
    buttonRow->addSpacing(8);
    buttonRow->addWidget(btnExit);
    buttonRow->addStretch();
    bottomLayout->addLayout(buttonRow);
    bottomLayout->addStretch();

    auto* actlst1 = named(new QObject(this), "actlst1");
    aSave = named(new QAction(QStringLiteral("Запис"), actlst1), "aSave");
    aSave->setEnabled(false);
    btnSave->setText(aSave->text());
    btnSave->setEnabled(false);

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(pnlFile);
    windowLayout->addWidget(pnlConfiguration, 1);
    windowLayout->addWidget(pnlBottom);
}

void TfrmMain::bindEvents() {
    const auto onChanged = [this] { guarded([this] { Changed(); }); };
    for (QLineEdit* box : {edtHost, edtCommandPort, edtFilePort, edtSysLogFile, edtServiceName, edtPortalUrl,
                           edtPortNo, edtDatabaseID, edtPassword, edtUsername})
        connect(box, &QLineEdit::textChanged, this, onChanged);
    for (QComboBox* list : {cbEventLogLevel, cbAuthMode, cbClientMode})
        connect(list, &QComboBox::activated, this, onChanged);
    for (QLineEdit* box : {edtRootCert, edtCertFile, edtKeyFile, edtKeyPassword})
        box->installEventFilter(this);
    edtPassword->installEventFilter(this);

    connect(cbConfiguration, &QComboBox::activated, this,
            [this] { guarded([this] { cbConfigurationChange(); }); });
    connect(chbUseSSL, &QCheckBox::toggled, this, [this] { guarded([this] { chbUseSSLClick(); }); });

    const auto bind = [this](QPushButton* button, void (TfrmMain::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(btnOpenConfigFile, &TfrmMain::btnOpenConfigFileClick);
    bind(btnOpenRootCert, &TfrmMain::btnOpenRootCertClick);
    bind(btnOpenCertFile, &TfrmMain::btnOpenCertFileClick);
    bind(btnOpenKeyFile, &TfrmMain::btnOpenKeyFileClick);
    bind(btnOpenLogFile, &TfrmMain::btnOpenLogFileClick);
    bind(btnAddConfigId, &TfrmMain::btnAddConfigIdClick);
    bind(btnExit, &TfrmMain::btnExitClick);

    // btnSave shows the action's caption and state and executes it.
    connect(aSave, &QAction::changed, this, [this] {
        btnSave->setEnabled(aSave->isEnabled());
        btnSave->setText(aSave->text());
    });
    connect(btnSave, &QPushButton::clicked, aSave, &QAction::trigger);
    connect(aSave, &QAction::triggered, this, [this] { guarded([this] { aSaveExecute(); }); });

    // The save action follows the item count of cbConfiguration as well as FChanged.
    auto* items = cbConfiguration->model();
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { actlst1Update(); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { actlst1Update(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { actlst1Update(); });
}

void TfrmMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs_.errorBox(QString::fromStdString(error.what()));
    } catch (...) {
        dialogs_.errorBox(QStringLiteral("Unknown error"));
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        guarded([this] { FormShow(); });
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched != edtPassword) {
        // A click: the left button let go over the box that it went down in. A disabled box gets none.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* box = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && box->isEnabled() &&
            box->rect().contains(mouse->position().toPoint()))
            guarded([this] { Changed(); });
    } else if (event->type() == QEvent::KeyPress && watched == edtPassword) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool consumed = false;
        guarded([&] { consumed = edtPasswordKeyDown(key->key(), key->modifiers()); });
        if (consumed)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::setChanged(bool value) {
    FChanged = value;
    actlst1Update();
}

void TfrmMain::actlst1Update() {
    aSave->setEnabled(FChanged && cbConfiguration->count() > 0);
}

void TfrmMain::FormShow() {
    const QString start =
        startFile_.isEmpty() ? QDir(exeDir_).filePath(QStringLiteral("RestServerConfig.xml")) : startFile_;
    edtFilePath->setText(QDir::toNativeSeparators(start));
    if (QFileInfo(edtFilePath->text()).isFile()) {
        LoadFile();
        chbUseSSLClick();
    } else {
        ShowMessageBox(dialogs_, kNotLoaded, kInitCaption, kInformation);
        FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
        FillIdNameList(cbEventLogLevel, EventLogLevelNames, false, 0, {});
    }
}

void TfrmMain::LoadFile() {
    cbConfiguration->clear();
    FDBConnSettings = nullptr; // the load frees the entries
    try {
        const QString path = edtFilePath->text();
        checkUsablePath(path);
        const bool loaded = config_.LoadConfiguration(path.toStdString());
        config_.ConfigList().ForEach([this](std::int32_t id, const TDbConnectionSettings& entry) {
            TChoiceItems(cbConfiguration).append(QString::fromStdString(entry.Name()), id);
        });
        if (cbConfiguration->count() > 0)
            cbConfiguration->setCurrentIndex(0);
        FDBConnSettings = &config_.GetDbSettings(GetSelectedItemId(cbConfiguration));
        FRestConfig = &config_.ServerConnectionSettings();
        ShowSettings(false);
        setChanged(loaded);
    } catch (const std::exception&) {
        ShowMessageBox(dialogs_, kNotLoaded, kInitCaption, kInformation);
    }
}

void TfrmMain::ShowSettings(bool dbPartOnly) {
    const bool remembered = FChanged;
    if (!dbPartOnly) {
        FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
        FillIdNameList(cbEventLogLevel, EventLogLevelNames, false, 0, {});
    }
    edtUsername->setText(QString::fromStdString(FDBConnSettings->UserName()));
    edtPassword->setText(QString::fromStdString(FDBConnSettings->Password()));
    edtDatabaseID->setText(QString::number(FDBConnSettings->DatabaseID()));
    cbClientMode->setCurrentIndex(static_cast<int>(FDBConnSettings->ClientMode()));
    if (!dbPartOnly) {
        edtCommandPort->setText(QString::number(FRestConfig->CommandPort()));
        edtHost->setText(QString::fromStdString(FRestConfig->Host()));
        edtFilePort->setText(QString::number(FRestConfig->FilePort()));
        edtPortNo->setText(QString::number(FRestConfig->Port()));
        edtSysLogFile->setText(QString::fromStdString(FRestConfig->SysLogFile()));
        edtServiceName->setText(QString::fromStdString(FRestConfig->ServiceName()));
        edtKeyPassword->setText(QString::fromStdString(FRestConfig->SSLKeyPassword()));
        edtPortalUrl->setText(QString::fromStdString(FRestConfig->PortalUrl()));
        SelectItemById(cbEventLogLevel, FRestConfig->EventLogLevel());
        SelectItemById(cbAuthMode, FRestConfig->AuthMode());
        edtRootCert->setText(QString::fromStdString(FRestConfig->RootCertFile()));
        edtCertFile->setText(QString::fromStdString(FRestConfig->CertFile()));
        edtKeyFile->setText(QString::fromStdString(FRestConfig->KeyFile()));
        chbUseSSL->setChecked(FRestConfig->UseSSL());
    }
    setChanged(remembered);
}

void TfrmMain::cbConfigurationChange() {
    // A failure here only means there is nothing to show.
    try {
        FDBConnSettings = &config_.GetDbSettings(GetSelectedItemId(cbConfiguration));
        FRestConfig = &config_.ServerConnectionSettings();
        ShowSettings(true);
    } catch (const std::exception&) {
    }
}

void TfrmMain::Changed() {
    setChanged(true);
}

void TfrmMain::chbUseSSLClick() {
    const bool on = chbUseSSL->isChecked();
    for (auto* control : gbxSSL->findChildren<QWidget*>())
        control->setEnabled(on);
    if (FRestConfig && on != FRestConfig->UseSSL())
        setChanged(true);
}

bool TfrmMain::edtPasswordKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const auto held =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (key != Qt::Key_H || held != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
    return true;
}

void TfrmMain::btnAddConfigIdClick() {
    const auto refuse = [this](const QString& text) {
        ShowMessageBox(dialogs_, text, kRefusedCaption, kStop);
    };

    QString answer;
    if (!dialogs_.inputQuery(QStringLiteral("Идентификатор на конфигурацията"),
                             QStringLiteral("Въведете идентификатор (цяло число):"), answer))
        return refuse(QStringLiteral("Невалиден идентификатор!"));
    std::int32_t id = -1;
    try {
        id = StrToInt(answer);
    } catch (const EConvertError&) {
    }
    if (id < 0)
        return refuse(QStringLiteral("Невалиден идентификатор!"));
    if (IndexOfItemId(cbConfiguration, id) >= 0)
        return refuse(QStringLiteral("Дублиран идентификатор!"));

    QString name;
    if (!dialogs_.inputQuery(QStringLiteral("Име на конфигурацията"), QStringLiteral("Въведете име:"),
                             name) ||
        name.isEmpty())
        return;
    TChoiceItems(cbConfiguration).append(name, id);
    cbConfiguration->setCurrentIndex(cbConfiguration->count() - 1);
    config_.ConfigList().Add(id, std::make_unique<TDbConnectionSettings>(id, name.toStdString()));
    cbConfigurationChange();
}

void TfrmMain::btnOpenRootCertClick() {
    edtRootCert->setText(SelectFolder());
}

void TfrmMain::btnOpenCertFileClick() {
    edtCertFile->setText(SelectFolder());
}

void TfrmMain::btnOpenKeyFileClick() {
    edtKeyFile->setText(SelectFolder());
}

void TfrmMain::btnOpenLogFileClick() {
    edtSysLogFile->setText(SelectFolder());
}

QString TfrmMain::SelectFolder() {
    return dialogs_.selectFolder();
}

void TfrmMain::aSaveExecute() {
    const auto refuse = [this](const QString& text) {
        ShowMessageBox(dialogs_, text, kRefusedCaption, kStop);
    };

    if (cbConfiguration->count() > 0) {
        const std::int32_t id = GetSelectedItemId(cbConfiguration);
        if (id < 0)
            return refuse(QStringLiteral("Невалиден идентификатор на конфигурацията!\r"
                                         "Трябва да е цяло неотрицателно число."));
        if (edtDatabaseID->text().isEmpty())
            return refuse(QStringLiteral("Невалиден идентификатор на база!"));
        FDBConnSettings = &config_.GetDbSettings(id);
        FDBConnSettings->SetUserName(edtUsername->text().toStdString());
        FDBConnSettings->SetPassword(edtPassword->text().toStdString());
        FDBConnSettings->SetDatabaseID(StrToInt(edtDatabaseID->text()));
        FDBConnSettings->SetClientMode(cbClientMode->currentIndex() < 0
                                           ? TClientMode::etWebModule
                                           : static_cast<TClientMode>(cbClientMode->currentIndex()));
    }

    if (edtHost->text().isEmpty())
        return refuse(QStringLiteral("Невалидено име на машина!"));
    if (edtCommandPort->text().isEmpty())
        return refuse(QStringLiteral("Невалиден команден порт!"));
    if (edtFilePort->text().isEmpty())
        return refuse(QStringLiteral("Невалиден файлов порт!"));
    if (edtPortNo->text().isEmpty())
        return refuse(QStringLiteral("Невалиден порт за връзка!"));

    FRestConfig = &config_.ServerConnectionSettings();
    FRestConfig->SetHost(edtHost->text().toStdString());
    FRestConfig->SetPortalUrl(edtPortalUrl->text().toStdString());
    FRestConfig->SetAuthMode(GetSelectedItemId(cbAuthMode));
    FRestConfig->SetServiceName(edtServiceName->text().toStdString());
    FRestConfig->SetCommandPort(StrToInt(edtCommandPort->text()));
    FRestConfig->SetFilePort(StrToInt(edtFilePort->text()));
    FRestConfig->SetPort(StrToInt(edtPortNo->text()));
    FRestConfig->SetSysLogFile(edtSysLogFile->text().toStdString());
    FRestConfig->SetEventLogLevel(GetSelectedItemId(cbEventLogLevel));
    FRestConfig->SetUseSSL(chbUseSSL->isChecked());
    FRestConfig->SetRootCertFile(edtRootCert->text().toStdString());
    FRestConfig->SetCertFile(edtCertFile->text().toStdString());
    FRestConfig->SetKeyFile(edtKeyFile->text().toStdString());
    FRestConfig->SetSSLKeyPassword(edtKeyPassword->text().toStdString());

    SaveFile();
    setChanged(false);
}

void TfrmMain::SaveFile() {
    if (config_.SaveConfig(edtFilePath->text().toStdString()))
        ShowMessageBox(dialogs_, QStringLiteral("Конфигурацията е записана успешно."),
                       QStringLiteral("Информация"), kInformation);
}

void TfrmMain::btnExitClick() {
    if (!FChanged) {
        close();
        return;
    }
    const int answer =
        ShowMessageBox(dialogs_, QStringLiteral("Конфигурацията е променена. Желаете ли да бъде записана?"),
                       QStringLiteral("Предупреждение"), kYesNoCancel);
    if (answer == kCancel)
        return;
    if (answer == kYes)
        aSaveExecute(); // a failure propagates and keeps the window open
    close();
}

void TfrmMain::btnOpenConfigFileClick() {
    const auto file = dialogs_.openFile(exeDir_);
    if (!file)
        return;
    edtFilePath->setText(QDir::toNativeSeparators(*file));
    LoadFile();
    cbConfigurationChange();
}

} // namespace velto
