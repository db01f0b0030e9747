/*
 * Runs the editor window for one server configuration: it loads an XML file into FConfig, shows it
 * in boxes and lists, and writes it back after a chain of checks and questions. Server boxes reach
 * FConfig at save time, while the boxes of the shown entry are also copied in when another entry
 * is picked or added. FDBConnSettings points into FConfig's entry table, so it is cleared before
 * entries are freed. FChanged drives the save action and the question about unsaved edits. Signal
 * handlers that can throw run through guarded, which turns exceptions into message boxes.
 */
#include "app/MainForm.h"

#include "app/AppResources.h"
#include "app/ChoiceLists.h"
#include "app/Dialogs.h"
#include "app/FileDifferences.h"
#include "app/FileFailureText.h"
#include "app/FindingTexts.h"
#include "app/IntegerText.h"
#include "app/KeyFileText.h"
#include "app/LoadFailure.h"
#include "app/MainFormTables.h"
#include "app/UnreadableValues.h"
#include "config/checks/LegacyValues.h"
#include "config/checks/NewFindings.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "config/xml/UnstorableValue.h"
#include "platform/Files.h"
#include "protection/Errors.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

namespace {

const QString kNotLoaded = QStringLiteral("Не е зареден конфигурационнен файл!");
const QString kInitCaption = QStringLiteral("Инициализация");
const QString kRefusedCaption = QStringLiteral("Отказ");
const QString kWarningCaption = QStringLiteral("Предупреждение");
const QString kBadDatabaseId = QStringLiteral("Невалиден идентификатор на база!");
// How long a save waits for velto-config to finish with the same file, as velto-config waits.
constexpr std::chrono::seconds kOtherWriterWait{10};
constexpr TMessageStyle kInformation{TMessageButtons::Ok, TMessageIcon::Information};
constexpr TMessageStyle kStop{TMessageButtons::Ok, TMessageIcon::Stop};
constexpr TMessageStyle kWarning{TMessageButtons::Ok, TMessageIcon::Warning};
constexpr TMessageStyle kYesNoCancel{TMessageButtons::YesNoCancel, TMessageIcon::Warning};
// The third value is the index of the default button: 1 is No here, 0 is Yes in the style below. A
// careless Enter therefore declines the questions that use this style.
constexpr TMessageStyle kYesNoDefaultNo{TMessageButtons::YesNo, TMessageIcon::Warning, 1};
constexpr TMessageStyle kYesNoDefaultYes{TMessageButtons::YesNo, TMessageIcon::Warning, 0};
// The smallest size the window is designed for; a smaller screen gets a window that scrolls.
constexpr QSize kDesignedMinimum{580, 550};

// The question about a file changed on disk since it was loaded: its buttons, Отказ the default.
const QStringList kChangedOnDiskChoices = {QStringLiteral("Замяна"), QStringLiteral("Разлики"),
                                           QStringLiteral("Презареждане (промените се губят)"),
                                           QStringLiteral("Отказ")};
// These three are positions in kChangedOnDiskChoices, so the order of that list and these numbers
// must change together. Position 3, the refusal, has no constant: confirmReplaceChanged passes it
// as the default button and handles it in its default branch.
constexpr int kReplaceChoice = 0;
constexpr int kDifferencesChoice = 1;
constexpr int kReloadChoice = 2;

const QStringList kCertificateFilters = {QStringLiteral("Сертификати и ключове (*.pem *.crt *.cer *.key)"),
                                         QStringLiteral("Всички файлове (*)")};
const QStringList kConfigurationFilters = {QStringLiteral("Конфигурационни файлове (*.xml)"),
                                           QStringLiteral("Всички файлове (*)")};
const QStringList kLogFilters = {QStringLiteral("Журнални файлове (*.log)"),
                                 QStringLiteral("Всички файлове (*)")};

// Uses Tahoma where it is installed and the platform's general font elsewhere. Either one is set
// to 8 points, so the text size does not follow the system font's own.
QFont defaultFont() {
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

// Not blank and free of what the platform refuses in a path; a folder is no configuration file.
void checkUsablePath(const QString& path) {
    // Trimming serves only the test for blank text. The later checks, and the load itself, take
    // the path with any outer spaces it has.
    if (path.trimmed().isEmpty()) {
        throw TLoadRefusal(QStringLiteral("Не е посочен файл."));
    }
#ifdef Q_OS_WIN
    // The colon is not in this list because a drive prefix such as C: needs it. Control characters
    // below 32 are refused together with the listed signs.
    const auto forbidden = [](QChar ch) {
        return ch.unicode() < 32 || QStringLiteral("<>\"|?*").contains(ch);
    };
#else
    // File names here may hold any character but the null one, which would end the path early in a
    // system call.
    const auto forbidden = [](QChar ch) { return ch.unicode() == 0; };
#endif
    if (std::any_of(path.begin(), path.end(), forbidden)) {
        throw TLoadRefusal(QStringLiteral("Името на файла съдържа непозволени знаци."));
    }
    const QFileInfo file(path);
    if (!file.exists()) {
        throw TLoadRefusal(QStringLiteral("Файлът не съществува."));
    }
    if (file.isDir()) {
        throw TLoadRefusal(QStringLiteral("Пътят е на папка, а не на файл."));
    }
}

// A file that exists and that no one has the right to write to.
bool nobodyMayWrite(const QString& path) {
    // Looks at the permission bits alone, not at whether this user may write. Mode 0444 gives
    // true, 0644 gives false even for a user who is not the owner. A missing file gives false, so
    // no read-only question is asked about it.
    const QFileInfo file(path);
    return file.exists() && !(file.permissions() &
                              (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// A port box's number, or nothing when it is no number or one the field can't hold.
std::optional<std::int32_t> portOf(const QString& text, const TServerField& field) {
    // Both a text such as "80a" and a number outside the field's range end in the empty result, so
    // the caller needs one refusal text for both. Exceptions other than EConvertError pass through
    // to the caller.
    try {
        const std::int32_t port = StrToInt(text);
        CheckFieldValue(field.kind, port, field.name);
        return port;
    } catch (const EConvertError&) {
    }
    return std::nullopt;
}

// The lookup result is used without a check, so the name must be one that the field table has. The
// address of the result also serves as the field's identity: findingPlace and goToFinding compare
// it with the pointer that ParseFieldPath gives.
const TServerField& serverField(std::string_view name) {
    return *FindServerField(name);
}

const TEntryField& entryField(std::string_view name) {
    return *FindEntryField(name);
}

// A value as its box shows it.
QString boxText(const TFieldValue& value) {
    // A value is either a 32-bit number or text. Anything that is not the number is read as a
    // string, and std::get throws if the variant holds neither.
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        return QString::number(*n);
    }
    return QString::fromStdString(std::get<std::string>(value));
}

// A box's text as a value of the field; a number that isn't one throws EConvertError.
TFieldValue boxValue(TFieldKind kind, const QLineEdit* box) {
    // Protected text is taken from the box like plain text. Every other kind is parsed as a
    // number, so a blank or non-numeric box of such a kind throws instead of storing zero.
    if (kind == TFieldKind::Text || kind == TFieldKind::Protected) {
        return box->text().toStdString();
    }
    return StrToInt(box->text());
}

// The id of the list's selected item. With none selected the value that the configuration
// holds passes through, unless it is not an id at all; then the value of a new configuration.
std::int32_t chosenId(const QComboBox* list, std::int32_t held, std::int32_t initial) {
    // A negative id counts as no selection. If the file holds 9 and the list has no item 9,
    // nothing is selected and 9 is written back unchanged; if it holds -1, the initial value takes
    // its place.
    const std::int32_t id = GetSelectedItemId(list);
    if (id >= 0) {
        return id;
    }
    return held >= 0 ? held : initial;
}

} // namespace

TfrmMain::TfrmMain(IDialogs& dialogs, TRestServerConfiguration& config, QString exeDir, QWidget* parent)
    : QWidget(parent), FDialogs(dialogs), FConfig(config), FExeDir(std::move(exeDir)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Velto Rest Configuration Editor"));
    setWindowIcon(ApplicationIcon());
    setFont(defaultFont());
    // The order matters from here: bindEvents connects to the widgets that createControls makes,
    // and actlst1Update then sets the first enabled state with btnSave already following the save
    // action.
    createControls();
    bindEvents();
    actlst1Update();
    resize(588, 595);
    setMinimumSize(kDesignedMinimum);
}

TfrmMain::~TfrmMain() = default;

// Ties each server box to its field, so loading, saving and finding places share one table. The
// third member is the refusal text for a port that portOf rejects; aSaveExecute reads it for Port
// fields alone, hence the empty ones. With several bad ports, the first in this order is the one
// reported. The authentication mode, log level and SSL switch are not QLineEdits and are handled
// separately wherever this table is used.
std::array<TfrmMain::TServerBox, 11> TfrmMain::serverBoxes() const {
    return {{
        {edtHost, &serverField("host"), {}},
        {edtCommandPort, &serverField("commandPort"), QStringLiteral("Невалиден команден порт!")},
        {edtFilePort, &serverField("filePort"), QStringLiteral("Невалиден файлов порт!")},
        {edtPortNo, &serverField("port"), QStringLiteral("Невалиден порт за връзка!")},
        {edtSysLogFile, &serverField("sysLogFile"), {}},
        {edtServiceName, &serverField("serviceName"), {}},
        {edtPortalUrl, &serverField("portalUrl"), {}},
        {edtKeyPassword, &serverField("sslKeyPassword"), {}},
        {edtRootCert, &serverField("rootCertFile"), {}},
        {edtCertFile, &serverField("certFile"), {}},
        {edtKeyFile, &serverField("keyFile"), {}},
    }};
}

// The same kind of table for the boxes of the shown database entry. The client mode is a list, not
// a text box, so each user of this table deals with cbClientMode on its own.
std::array<TfrmMain::TEntryBox, 3> TfrmMain::entryBoxes() const {
    return {{
        {edtUsername, &entryField("userName")},
        {edtPassword, &entryField("password")},
        {edtDatabaseID, &entryField("databaseId")},
    }};
}

void TfrmMain::bindEvents() {
    // textChanged also fires when code sets a text, so filling the boxes marks the configuration
    // as changed. ShowSettings puts the earlier state back for that reason.
    const auto onChanged = [this] { guarded([this] { Changed(); }); };
    for (const TServerBox& bound : serverBoxes()) {
        connect(bound.box, &QLineEdit::textChanged, this, onChanged);
    }
    for (const TEntryBox& bound : entryBoxes()) {
        connect(bound.box, &QLineEdit::textChanged, this, onChanged);
    }
    for (QComboBox* list : {cbEventLogLevel, cbAuthMode, cbClientMode}) {
        // activated fires when the user picks an item and not when code sets the index, so filling
        // and selecting in these lists leaves FChanged alone.
        connect(list, &QComboBox::activated, this, onChanged);
    }
    // A click into these counts even without typing.
    for (QLineEdit* box : {edtRootCert, edtCertFile, edtKeyFile, edtKeyPassword}) {
        box->installEventFilter(this);
    }
    edtPassword->installEventFilter(this);

    // Bound to activated as well: cbConfigurationPicked moves the index itself, and with
    // currentIndexChanged it would call itself again.
    connect(cbConfiguration, &QComboBox::activated, this,
            [this] { guarded([this] { cbConfigurationPicked(); }); });
    connect(chbUseSSL, &QCheckBox::toggled, this, [this] { guarded([this] { chbUseSSLClick(); }); });

    // Wraps a member function so that a button click runs it through guarded. A new button bound
    // this way gets the same error boxes as the others.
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
    bind(btnRemoveConfigId, &TfrmMain::btnRemoveConfigIdClick);
    bind(btnExit, &TfrmMain::btnExitClick);

    // btnSave shows the action's caption and state and executes it.
    connect(aSave, &QAction::changed, this, [this] {
        btnSave->setEnabled(aSave->isEnabled());
        btnSave->setText(aSave->text());
    });
    // The click goes through the action rather than straight to aSaveExecute, so a disabled action
    // blocks the save whichever way it is triggered.
    connect(btnSave, &QPushButton::clicked, aSave, &QAction::trigger);
    connect(aSave, &QAction::triggered, this, [this] { guarded([this] { aSaveExecute(); }); });

    // The save action follows the item count of cbConfiguration as well as FChanged.
    auto* items = cbConfiguration->model();
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { actlst1Update(); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { actlst1Update(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { actlst1Update(); });
    // Unlike activated, this signal also follows index changes made by code, so the ID label stays
    // right after a load, an addition or a removal.
    connect(cbConfiguration, &QComboBox::currentIndexChanged, this, [this] { showSelectedId(); });
}

// Exceptions must not escape into Qt's event loop, so handlers end here. The specific types are
// caught first because they carry structured details that get their own text; other standard
// exceptions show what() as it is. A handler that throws is abandoned at that point, so callers
// that need a result preset it to the failure value.
void TfrmMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const EFileFailure& failure) {
        FDialogs.errorBox(FileFailureText(failure.Failure()));
    } catch (const EKeyFileError& keys) {
        FDialogs.errorBox(KeyFileProblemText(keys.Problem()));
    } catch (const std::exception& error) {
        FDialogs.errorBox(QString::fromStdString(error.what()));
    } catch (...) {
        FDialogs.errorBox(QStringLiteral("Неизвестна грешка."));
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    fitToScreen();
    QWidget::showEvent(event);
    // A window can be shown again after being hidden. Fitting to the screen is repeated each time,
    // but the start file is loaded on the first show only, so edits survive a later one.
    if (!FShownOnce) {
        FShownOnce = true;
        guarded([this] { FormShow(); });
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Qt sends no second close event while this one runs, so the question is asked once.
    bool mayClose = false;
    // mayClose starts as false, so an exception during the question or the save keeps the window
    // open with its edits.
    guarded([&] { mayClose = saveOrDropEdits(); });
    event->setAccepted(mayClose);
}

// Watches the four SSL boxes for clicks and the password box for its key combination. Events are
// passed on to the boxes as usual, except a consumed key press, which returns true so that the box
// does not get it as input.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched != edtPassword) {
        // A click: the left button let go over the box that it went down in. A disabled box gets none.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* box = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && box->isEnabled() &&
            box->rect().contains(mouse->position().toPoint())) {
            guarded([this] { Changed(); });
        }
    } else if (event->type() == QEvent::KeyPress && watched == edtPassword) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool consumed = false;
        guarded([&] { consumed = edtPasswordKeyDown(key->key(), key->modifiers()); });
        if (consumed) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Changes to FChanged go through here so that the save action is brought up to date along with the
// flag.
void TfrmMain::setChanged(bool value) {
    FChanged = value;
    actlst1Update();
}

void TfrmMain::actlst1Update() {
    // With no entries there is nothing to edit or save: the entry boxes, the remove button and the
    // save action are all off, even if FChanged is true after the last entry was removed.
    const bool entries = cbConfiguration->count() > 0;
    aSave->setEnabled(FChanged && entries);
    btnRemoveConfigId->setEnabled(entries);
    for (QWidget* control :
         std::initializer_list<QWidget*>{edtDatabaseID, edtUsername, edtPassword, cbClientMode}) {
        control->setEnabled(entries);
    }
}

void TfrmMain::fitToScreen() {
    // FScreenArea, when set, takes the place of the real screen's size. An empty area, from either
    // source, leaves the window's size as it is.
    QSize area = FScreenArea ? FScreenArea() : QSize();
    if (!FScreenArea && screen() != nullptr) {
        area = screen()->availableGeometry().size();
    }
    if (area.isEmpty()) {
        return;
    }
    // The title bar and the borders, once the window has them.
    const QSize room = area - (frameGeometry().size() - size());
    // Where the form scrolls one way, its scroll bar takes room the other way: the window makes up
    // for it while the screen has it to spare.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Take a room of 1000x500 and a bar of 16. The height falls short of 550, so the minimum width
    // grows to 596; the width suffices, so the height stays 550. Bounding by the room gives
    // 596x500, and a window of 588x595 then becomes 596x500. The second test uses the width
    // already widened by the first, so a room 590 wide counts as too narrow in that case.
    QSize minimum = kDesignedMinimum;
    if (room.height() < minimum.height()) {
        minimum.rwidth() += bar;
    }
    if (room.width() < minimum.width()) {
        minimum.rheight() += bar;
    }
    minimum = minimum.boundedTo(room);
    // The minimum goes down before the resize, because Qt does not let a window shrink below its
    // current minimum.
    setMinimumSize(minimum);
    resize(size().expandedTo(minimum).boundedTo(room));
}

// ---- Show ----

void TfrmMain::FormShow() {
    const QString start =
        FStartFile.isEmpty() ? QDir(FExeDir).filePath(QStringLiteral("RestServerConfig.xml")) : FStartFile;
    // The path box is filled even when no such file exists, so a later save has a target and the
    // checks have a path to work from.
    edtFilePath->setText(QDir::toNativeSeparators(start));
    if (QFileInfo(edtFilePath->text()).isFile()) {
        if (!LoadFile()) {
            showEmptyForm();
        }
    } else {
        ShowMessageBox(FDialogs, kNotLoaded, kInitCaption, kInformation);
        showEmptyForm();
    }
    // Called directly because the check box emits toggled only when its state changes. A file with
    // SSL off, loaded while the box is already off, would otherwise leave the SSL controls
    // enabled.
    chbUseSSLClick();
}

// Replaces what the window holds with the file named in the path box and returns whether that
// worked. Unsaved edits are lost, so callers ask about them first. On failure the entries and the
// remembered file are cleared, a message gives the reason, and the caller decides what an empty
// window shows.
bool TfrmMain::LoadFile() {
    cbConfiguration->clear();
    FDBConnSettings = nullptr; // the load frees the entries
    try {
        const QString path = edtFilePath->text();
        checkUsablePath(path);
        // Stamped before it is read: a change from this moment on shows before a save replaces it.
        FLoadedFile.Remember(platform::PathFromUtf8(path.toStdString()));
        const TLoadReport report = FConfig.LoadConfiguration(path.toStdString(), TLoadOptions{});
        // report.changed becomes FChanged further down, so a configuration that the load itself
        // altered can be saved at once without an edit by the user.
        const bool loaded = report.changed;
        // A readable file without entries is treated as a failed load. The code below relies on
        // it, as it selects index 0 and looks up its entry.
        if (FConfig.ConfigList().Count() == 0) {
            throw TLoadRefusal(QStringLiteral("Файлът не съдържа нито една база."));
        }
        std::vector<TChoiceItem> entries;
        entries.reserve(FConfig.ConfigList().Count());
        FConfig.ConfigList().ForEach([&entries](std::int32_t id, const TDbConnectionSettings& entry) {
            entries.push_back({QString::fromStdString(entry.Name()), id});
        });
        TChoiceItems(cbConfiguration).append(entries);
        for (int i = 0; i < cbConfiguration->count(); ++i) {
            setEntryTip(i);
        }
        cbConfiguration->setCurrentIndex(0);
        // Needs the selection made on the line before, since the entry is looked up by the
        // selected item's ID.
        FDBConnSettings = &FConfig.GetDbSettings(GetSelectedItemId(cbConfiguration));
        FRestConfig = &FConfig.ServerConnectionSettings();
        ShowSettings(false);
        // Must follow ShowSettings, which ends by restoring the FChanged of the previous content.
        // Here that is replaced by the state of the file just loaded.
        setChanged(loaded);
        FUnconvertedVersion.reset();
        // A version below 3 is kept so that confirmConversion can ask before the first save. For
        // version 3 and above the value stays empty and no question comes.
        if (FConfig.Version() < 3) {
            FUnconvertedVersion = FConfig.Version();
        }
        rememberFindings(report);
    } catch (const std::exception& error) {
        // Nothing of a failed load stays behind for a later save to write: no entry, no file.
        FLoadedFile.Forget();
        FUnconvertedVersion.reset();
        FConfig.ConfigList().Clear();
        cbConfiguration->clear();
        FDBConnSettings = nullptr;
        FFindings.reset();
        ShowMessageBox(FDialogs, kNotLoaded + QChar('\r') + LoadFailureReason(error), kInitCaption,
                       kInformation);
        return false;
    }
    // Placed after the try block: the configuration is loaded by now, and a failure while
    // composing the warning must not clear it.
    warnAboutUnreadableValues();
    return true;
}

void TfrmMain::warnAboutUnreadableValues() {
    const auto places = UnreadableLegacyValues(FConfig);
    if (!places.empty()) {
        ShowMessageBox(FDialogs, UnreadableValuesWarning(places, FConfig), kWarningCaption, kWarning);
    }
}

// Copies FConfig's values into the controls. FDBConnSettings must point to an entry, and a full
// refresh also needs FRestConfig. With dbPartOnly the server boxes are left alone, because their
// edits are not in FConfig until a save and would be overwritten.
void TfrmMain::ShowSettings(bool dbPartOnly) {
    // Setting the texts below fires textChanged and so sets FChanged. The value from before is
    // restored at the end, since showing an entry is no edit.
    const bool remembered = FChanged;
    if (!dbPartOnly) {
        FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
        FillIdNameList(cbEventLogLevel, EventLogLevelNames, false, 0, {});
    }
    for (const TEntryBox& bound : entryBoxes()) {
        bound.box->setText(boxText(bound.field->get(*FDBConnSettings)));
    }
    // The enum's number is used as the list row, and copyEntryBoxesInto casts the row back. The
    // items of cbClientMode must therefore stand in the order of TClientMode.
    cbClientMode->setCurrentIndex(static_cast<int>(FDBConnSettings->ClientMode()));
    if (!dbPartOnly) {
        for (const TServerBox& bound : serverBoxes()) {
            bound.box->setText(boxText(bound.field->get(*FRestConfig)));
        }
        // The lists were filled above, which has to come first for the ID to be found.
        SelectItemById(cbEventLogLevel, FRestConfig->EventLogLevel());
        SelectItemById(cbAuthMode, FRestConfig->AuthMode());
        chbUseSSL->setChecked(FRestConfig->UseSSL());
    }
    setChanged(remembered);
}

void TfrmMain::showEmptyForm() {
    // A default-constructed object supplies the selections, so an empty window offers the same
    // mode and log level as a new configuration.
    const TRestServerConnectionSettings initial;
    FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
    FillIdNameList(cbEventLogLevel, EventLogLevelNames, false, 0, {});
    SelectItemById(cbAuthMode, initial.AuthMode());
    SelectItemById(cbEventLogLevel, initial.EventLogLevel());
}

void TfrmMain::cbConfigurationChange() {
    // A failure here only means there is nothing to show.
    try {
        FDBConnSettings = &FConfig.GetDbSettings(GetSelectedItemId(cbConfiguration));
        FRestConfig = &FConfig.ServerConnectionSettings();
        // Only the entry's part is refreshed: edits in the server boxes apply to the whole
        // configuration and must survive a change of entry.
        ShowSettings(true);
    } catch (const std::exception&) {
    }
}

// Suppose row 0 is shown and the user picks row 2. The list goes back to row 0, the boxes are
// stored into that entry, then row 2 is selected and shown. If the database ID is blank, or a box
// fails to parse and throws, the list stays on row 0 together with the boxes that need correcting.
void TfrmMain::cbConfigurationPicked() {
    if (FDBConnSettings) {
        const int picked = cbConfiguration->currentIndex();
        // The shown entry stays selected until it has kept its edits.
        cbConfiguration->setCurrentIndex(IndexOfItemId(cbConfiguration, FDBConnSettings->Id()));
        if (!storeShownEntry()) {
            return;
        }
        cbConfiguration->setCurrentIndex(picked);
    }
    cbConfigurationChange();
}

// Returns true when no entry is shown, as there is nothing to lose. A false result means that the
// user has been told why, so callers stop without another message.
bool TfrmMain::storeShownEntry() {
    if (!FDBConnSettings) {
        return true;
    }
    if (edtDatabaseID->text().isEmpty()) {
        ShowMessageBox(FDialogs, kBadDatabaseId, kRefusedCaption, kStop);
        return false;
    }
    copyEntryBoxesInto(*FDBConnSettings);
    return true;
}

void TfrmMain::copyEntryBoxesInto(TDbConnectionSettings& entry) {
    for (const TEntryBox& bound : entryBoxes()) {
        bound.field->set(entry, boxValue(bound.field->kind, bound.box));
    }
    // With no client mode selected the index is -1, which is no enum value, so etWebModule is
    // stored.
    entry.SetClientMode(cbClientMode->currentIndex() < 0
                            ? TClientMode::etWebModule
                            : static_cast<TClientMode>(cbClientMode->currentIndex()));
}

void TfrmMain::Changed() {
    setChanged(true);
}

// Follows the check box, and is also called by FormShow for the starting state. Comparing with the
// stored value keeps a load from counting as an edit: when ShowSettings sets the box from
// FRestConfig, both sides are equal. Switching back to the stored value does not clear FChanged.
void TfrmMain::chbUseSSLClick() {
    const bool on = chbUseSSL->isChecked();
    for (auto* control : gbxSSL->findChildren<QWidget*>()) {
        control->setEnabled(on);
    }
    if (FRestConfig && on != FRestConfig->UseSSL()) {
        setChanged(true);
    }
}

bool TfrmMain::edtPasswordKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Masking drops flags such as the keypad's, which do not matter here. The comparison is exact,
    // so Ctrl+Alt+H switches between hidden and readable text, while Ctrl+Alt+Shift+H is left to
    // the box.
    const auto held =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (key != Qt::Key_H || held != (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
    return true;
}

void TfrmMain::btnAddConfigIdClick() {
    const auto refuse = [this](const QString& text) {
        ShowMessageBox(FDialogs, text, kRefusedCaption, kStop);
    };

    // The new entry is shown in place of this one, which keeps its edits first.
    if (!storeShownEntry()) {
        return;
    }
    QString answer = nextFreeId();
    // Cancelling this prompt is answered with the same refusal as a bad number. Cancelling the
    // name prompt, or leaving the name blank, ends quietly; by then nothing has been added.
    if (!FDialogs.inputQuery(QStringLiteral("Идентификатор на конфигурацията"),
                             QStringLiteral("Въведете идентификатор (цяло число):"), answer)) {
        return refuse(QStringLiteral("Невалиден идентификатор!"));
    }
    // Stays at -1 when the text does not parse, so one test covers both invalid text and a
    // negative number.
    std::int32_t id = -1;
    try {
        id = StrToInt(answer);
    } catch (const EConvertError&) {
    }
    if (id < 0) {
        return refuse(QStringLiteral("Невалиден идентификатор!"));
    }
    // The table may hold an entry that the list does not show; a repeated ID would replace it.
    if (IndexOfItemId(cbConfiguration, id) >= 0 || FConfig.ConfigList().Find(id) != nullptr) {
        return refuse(QStringLiteral("Дублиран идентификатор!"));
    }

    QString name;
    if (!FDialogs.inputQuery(QStringLiteral("Име на конфигурацията"), QStringLiteral("Въведете име:"),
                             name) ||
        name.isEmpty()) {
        return;
    }
    TChoiceItems(cbConfiguration).append(name, id);
    setEntryTip(cbConfiguration->count() - 1);
    cbConfiguration->setCurrentIndex(cbConfiguration->count() - 1);
    // The entry must be in the table before cbConfigurationChange looks it up. That method
    // swallows a failed lookup, so in the other order the boxes would go on showing the previous
    // entry without any message.
    FConfig.ConfigList().Add(id, std::make_unique<TDbConnectionSettings>(id, name.toStdString()));
    cbConfigurationChange();
    setChanged(true);
}

// Suggests one more than the highest ID in the table and leaves gaps unfilled: 3 and 7 give 8. An
// empty table gives 0. At the largest 32-bit number adding one would overflow, so the suggestion
// is blank and the user has to type an ID.
QString TfrmMain::nextFreeId() const {
    std::optional<std::int32_t> highest;
    FConfig.ConfigList().ForEach([&highest](std::int32_t id, const TDbConnectionSettings&) {
        highest = std::max(id, highest.value_or(id));
    });
    if (!highest) {
        return QStringLiteral("0");
    }
    if (*highest == std::numeric_limits<std::int32_t>::max()) {
        return {};
    }
    return QString::number(*highest + 1);
}

void TfrmMain::btnRemoveConfigIdClick() {
    const int index = cbConfiguration->currentIndex();
    if (index < 0) {
        return;
    }
    // Read before anything is removed, since removing the item changes which one is selected.
    const std::int32_t id = GetSelectedItemId(cbConfiguration);
    if (!askNoByDefault(QStringLiteral("Да бъде ли премахната конфигурацията „%1“ (ID %2)?")
                            .arg(cbConfiguration->itemText(index))
                            .arg(id))) {
        return;
    }
    FDBConnSettings = nullptr; // the shown entry goes; its boxes are not kept
    // Frees the entry, which is why FDBConnSettings was cleared first: a later storeShownEntry
    // would otherwise write into freed memory.
    FConfig.ConfigList().Remove(id);
    cbConfiguration->removeItem(index);
    // The next entry takes its place; after the last one, the one before.
    cbConfiguration->setCurrentIndex(std::min(index, cbConfiguration->count() - 1));
    // Removing row 2 of three leaves two, and min(2, 1) selects row 1; removing row 0 selects row
    // 0 again. Removing the sole entry gives min(0, -1), which selects nothing, and the boxes are
    // then emptied by hand because no entry is there to fill them.
    if (cbConfiguration->count() > 0) {
        cbConfigurationChange();
    } else {
        for (const TEntryBox& bound : entryBoxes()) {
            bound.box->clear();
        }
        cbClientMode->setCurrentIndex(-1);
    }
    setChanged(true);
}

void TfrmMain::showSelectedId() {
    const std::int32_t id = GetSelectedItemId(cbConfiguration);
    lblConfigurationId->setText(cbConfiguration->currentIndex() < 0 ? QString()
                                                                    : QStringLiteral("ID: %1").arg(id));
}

void TfrmMain::setEntryTip(int index) {
    cbConfiguration->setItemData(index,
                                 QStringLiteral("%1 (ID %2)")
                                     .arg(cbConfiguration->itemText(index))
                                     .arg(GetItemId(cbConfiguration, index)),
                                 Qt::ToolTipRole);
}

void TfrmMain::btnOpenRootCertClick() {
    pickExistingFile(edtRootCert, QStringLiteral("Избор на RootCert файл"));
}

void TfrmMain::btnOpenCertFileClick() {
    pickExistingFile(edtCertFile, QStringLiteral("Избор на Cert файл"));
}

void TfrmMain::btnOpenKeyFileClick() {
    pickExistingFile(edtKeyFile, QStringLiteral("Избор на Key файл"));
}

// The box gets the chosen path in one step, after which the configuration counts as changed even
// if the same file was picked again.
void TfrmMain::pickExistingFile(QLineEdit* box, const QString& caption) {
    const auto file = FDialogs.openExistingFile(caption, startFolderFor(box), kCertificateFilters);
    if (!file) {
        return; // cancel leaves the box as it was
    }
    rememberPicked(*file);
    box->setText(*file);
    setChanged(true);
}

void TfrmMain::btnOpenLogFileClick() {
    const auto file = FDialogs.chooseFileName(QStringLiteral("Избор на системен журнален файл"),
                                              startFolderFor(edtSysLogFile), kLogFilters);
    if (!file) {
        return;
    }
    rememberPicked(*file);
    edtSysLogFile->setText(*file);
    setChanged(true);
}

// Tries the folder of the box's own path, then the folder of the last picked file, then that of
// the configuration, taking the first that exists. A path to a file that is gone still helps if
// its folder remains: with /etc/app/old.pem in the box the dialog opens in /etc/app.
QString TfrmMain::startFolderFor(const QLineEdit* box) const {
    const QString value = QDir::fromNativeSeparators(box->text().trimmed());
    if (!value.isEmpty()) {
        const QFileInfo file(value);
        const QString folder = file.isDir() ? file.absoluteFilePath() : file.absolutePath();
        if (QFileInfo(folder).isDir()) {
            return QDir::toNativeSeparators(folder);
        }
    }
    if (!FLastPickedFolder.isEmpty() && QFileInfo(FLastPickedFolder).isDir()) {
        return QDir::toNativeSeparators(FLastPickedFolder);
    }
    return configurationFolder();
}

QString TfrmMain::configurationFolder() const {
    const auto& held = FLoadedFile.Path();
    // The file loaded or last saved comes before the text of the path box, which is used when no
    // file is held, such as after a failed load.
    const QString file = held.empty() ? QDir::fromNativeSeparators(edtFilePath->text().trimmed())
                                      : QString::fromStdString(platform::Utf8FromPath(held));
    if (!file.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        if (QFileInfo(folder).isDir()) {
            return QDir::toNativeSeparators(folder);
        }
    }
    return QDir::toNativeSeparators(FExeDir);
}

void TfrmMain::rememberPicked(const QString& file) {
    FLastPickedFolder = QFileInfo(QDir::fromNativeSeparators(file)).absolutePath();
}

void TfrmMain::btnOpenConfigFileClick() {
    const auto file = FDialogs.openFile(configurationFolder(), kConfigurationFilters);
    // The file is chosen before the question about unsaved edits, so cancelling the dialog asks
    // nothing. If that question is cancelled or its save fails, the path box and the window's
    // content stay as they are.
    if (!file || !saveOrDropEdits()) {
        return;
    }
    edtFilePath->setText(QDir::toNativeSeparators(*file));
    LoadFile();
    cbConfigurationChange();
}

// ---- Save ----

bool TfrmMain::aSaveExecute() {
    const auto refuse = [this](const QString& text) {
        ShowMessageBox(FDialogs, text, kRefusedCaption, kStop);
        return false;
    };

    // The save action is off without entries, yet saveOrDropEdits can still get here after the
    // last one was removed. The entry checks are then skipped and the server part is handled as
    // usual.
    if (cbConfiguration->count() > 0) {
        const std::int32_t id = GetSelectedItemId(cbConfiguration);
        if (id < 0) {
            return refuse(QStringLiteral("Невалиден идентификатор на конфигурацията!\r"
                                         "Трябва да е цяло неотрицателно число."));
        }
        if (edtDatabaseID->text().isEmpty()) {
            return refuse(kBadDatabaseId);
        }
        // From here the edits of the shown entry are in FConfig even if the save stops later. The
        // following questions, the differences view and a jump to another entry rely on that.
        FDBConnSettings = &FConfig.GetDbSettings(id);
        copyEntryBoxesInto(*FDBConnSettings);
    }

    if (edtHost->text().isEmpty()) {
        return refuse(QStringLiteral("Невалидено име на машина!"));
    }
    // All the server values are collected and checked before the first one is stored, so a bad
    // port leaves the server settings in FConfig untouched.
    std::vector<std::pair<const TServerField*, TFieldValue>> values;
    for (const TServerBox& bound : serverBoxes()) {
        if (bound.field->kind != TFieldKind::Port) {
            values.emplace_back(bound.field, bound.box->text().toStdString());
        } else if (const auto port = portOf(bound.box->text(), *bound.field)) {
            values.emplace_back(bound.field, *port);
        } else {
            return refuse(bound.refusal);
        }
    }

    const TRestServerConnectionSettings initial;
    FRestConfig = &FConfig.ServerConnectionSettings();
    for (auto& [field, value] : values) {
        field->set(*FRestConfig, std::move(value));
    }
    // The current value is read as the fallback before it is overwritten, so an ID that the list
    // does not know survives the save.
    FRestConfig->SetAuthMode(chosenId(cbAuthMode, FRestConfig->AuthMode(), initial.AuthMode()));
    FRestConfig->SetEventLogLevel(
        chosenId(cbEventLogLevel, FRestConfig->EventLogLevel(), initial.EventLogLevel()));
    FRestConfig->SetUseSSL(chbUseSSL->isChecked());

    const std::optional<QString> notes = checkBeforeSave();
    // The steps run left to right and the first refusal ends the save, so nothing is written until
    // each question has been agreed to. An empty notes string means go on with nothing to report;
    // a missing one means that the user turned back.
    if (!notes || !confirmConversion() || !confirmUnreadableValues() || !SaveFile(*notes)) {
        return false;
    }
    // Reached only when SaveFile succeeded. Every earlier exit returns false and leaves FChanged
    // set, and saveOrDropEdits relies on that to keep the window open.
    setChanged(false);
    return true;
}

bool TfrmMain::confirmUnreadableValues() {
    const auto places = UnreadableLegacyValues(FConfig);
    return places.empty() || askNoByDefault(UnreadableValuesQuestion(places, FConfig));
}

bool TfrmMain::confirmConversion() {
    if (!FUnconvertedVersion) {
        return true;
    }
    const QString question =
        QStringLiteral("Файлът е във версия %1 на формата и ще бъде записан във версия 3.\r"
                       "Програмите, които четат само по-старите версии, няма да могат да го прочетат.\r"
                       "Да бъде ли записан във версия 3?")
            .arg(*FUnconvertedVersion);
    if (ShowMessageBox(FDialogs, question, kWarningCaption, kYesNoDefaultYes) != TMessageResult::Yes) {
        return false;
    }
    // Cleared on agreement, before the write. If the save then fails, the next attempt does not
    // ask about the conversion again.
    FUnconvertedVersion.reset();
    return true;
}

namespace {

// The busy cursor while the checks run; gone however they end.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, and each one set needs exactly one restore. A copy
    // would restore a second time from its own destructor, so copying is ruled out.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

void TfrmMain::rememberFindings(const TLoadReport& report) {
    // Sets the starting point for later saves: problems that this configuration already has are
    // not reported as added by a save. It runs after a load and again after a successful save.
    FFindings = std::make_unique<TNewFindings>(
        FConfig, report, std::make_unique<TSystemCheckEnvironment>(edtFilePath->text().toStdString()));
}

// Compares the problems in FConfig with those known since the last load or save. New ones need the
// user's consent; old ones are returned as text for the message after the save. An empty optional
// stops the save.
std::optional<QString> TfrmMain::checkBeforeSave() {
    if (!FFindings) {
        // Nothing loaded: what a new file brings in is measured against an empty configuration.
        const TRestServerConfiguration blank;
        FFindings = std::make_unique<TNewFindings>(
            blank, TLoadReport{},
            std::make_unique<TSystemCheckEnvironment>(edtFilePath->text().toStdString()));
    }
    TComparedFindings found;
    {
        const TBusyCursor busy;
        // The SSL files are read and a key opened (bounded as `check` bounds it) off the UI thread.
        // The window takes no input meanwhile, so the configuration stays as it is.
        std::future<TComparedFindings> checks = std::async(
            std::launch::async, [this] { return FFindings->Compare(FConfig, false, TSslFileChecks::Run); });
        // Each turn waits up to 10 ms for the worker and then lets Qt repaint. Without this the
        // window would look frozen during slow file reads.
        while (checks.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        }
        // get rethrows here any exception from the worker thread, so it reaches guarded on the UI
        // thread. The cursor object is destroyed on that way too.
        found = checks.get();
    }
    if (!found.added.empty()) {
        QStringList items;
        for (const TFinding& finding : found.added) {
            items << findingPlace(finding) + QStringLiteral(": ") + FindingText(finding);
        }
        const QString text =
            QStringLiteral("Записът ще внесе във файла грешки, които той досега не е съдържал. "
                           "Услугата може да не стартира с такава конфигурация.\r"
                           "Изберете грешка, за да отидете на полето ѝ.");
        // The 1 makes the second button, the refusal, the default. Button 0 saves in spite of the
        // problems.
        const TListAnswer answer =
            FDialogs.listBox(text, kWarningCaption, {TMessageButtons::Ok, TMessageIcon::Warning, 1}, items,
                             {QStringLiteral("Запис въпреки това"), QStringLiteral("Отказ")});
        // Picking a problem stops the save and takes the user to its box. The range test comes
        // before the cast to an unsigned index, where a negative number would become a huge one.
        if (answer.item >= 0 && answer.item < static_cast<int>(found.added.size())) {
            goToFinding(found.added[static_cast<std::size_t>(answer.item)]);
            return std::nullopt;
        }
        if (answer.button != 0) {
            return std::nullopt;
        }
    }
    QString notes;
    for (const TFinding& finding : found.kept) {
        if (finding.code == "legacy-version") {
            continue; // the save writes version 3 (or nothing): not true of what is written
        }
        // Every note starts with its own line break, so SaveFile can append the whole text right
        // after its heading.
        notes += QStringLiteral("\r") + findingPlace(finding) + QStringLiteral(": ") + FindingText(finding);
    }
    return notes;
}

// Turns a finding's path into words that the user sees in the window: a box's caption, with the
// entry's name and ID in front where it belongs to one. A path that does not parse is described as
// the file in general.
QString TfrmMain::findingPlace(const TFinding& finding) const {
    const auto caption = [](const QWidget* box) {
        QString name = box->accessibleName();
        // Takes label signs off the end one at a time: "Port: *" loses the star, then the space,
        // then the colon, and "Port" remains.
        while (name.endsWith(QChar(':')) || name.endsWith(QChar('*')) || name.endsWith(QChar(' '))) {
            name.chop(1);
        }
        return name;
    };
    // These two places stand for parts of the file that have no box, so they are answered before
    // the path is parsed as a field.
    if (finding.where == "version") {
        return QStringLiteral("Версия на файла");
    }
    if (finding.where == "dbConnections") {
        return QStringLiteral("Конфигурации");
    }
    TFieldPath path;
    try {
        path = ParseFieldPath(finding.where);
    } catch (const std::exception&) {
        return QStringLiteral("Файл");
    }
    if (path.server) {
        for (const TServerBox& bound : serverBoxes()) {
            if (bound.field == path.server) {
                return caption(bound.box);
            }
        }
        if (path.server->name == "authMode") {
            return caption(cbAuthMode);
        }
        if (path.server->name == "eventLogLevel") {
            return caption(cbEventLogLevel);
        }
        if (path.server->name == "useSSL") {
            // The ampersand marks the shortcut letter in the check box's text and would show up as
            // a stray sign in a message.
            return chbUseSSL->text().remove(QChar('&'));
        }
        // A server field without a control in this window goes by its name in the configuration.
        // The length is passed along with the pointer, so no terminating null is needed.
        return QString::fromUtf8(path.server->name.data(), static_cast<qsizetype>(path.server->name.size()));
    }
    QString entry = QStringLiteral("Конфигурация");
    if (path.entryId) {
        const TDbConnectionSettings* settings = FConfig.ConfigList().Find(*path.entryId);
        // The entry may no longer be in the table. The name is then left blank while the ID still
        // tells which one is meant.
        entry = QStringLiteral("Конфигурация „%1“ (ID %2)")
                    .arg(settings ? QString::fromStdString(settings->Name()) : QString())
                    .arg(*path.entryId);
    }
    if (!path.entry) {
        return entry;
    }
    const QWidget* box = nullptr;
    for (const TEntryBox& bound : entryBoxes()) {
        if (bound.field == path.entry) {
            box = bound.box;
        }
    }
    if (path.entry->name == "clientMode") {
        box = cbClientMode;
    }
    if (path.entry->name == "name") {
        return entry + QStringLiteral(", ") + caption(cbConfiguration);
    }
    return box ? entry + QStringLiteral(", ") + caption(box) : entry;
}

// Brings the box that a finding is about into view and gives it the focus, switching to its entry
// first if another is shown. It returns quietly when the place has no box.
void TfrmMain::goToFinding(const TFinding& finding) {
    TFieldPath path;
    try {
        path = ParseFieldPath(finding.where);
    } catch (const std::exception&) {
        return; // the file as a whole: no box to go to
    }
    QWidget* box = nullptr;
    if (path.server) {
        for (const TServerBox& bound : serverBoxes()) {
            if (bound.field == path.server) {
                box = bound.box;
            }
        }
        if (path.server->name == "authMode") {
            box = cbAuthMode;
        } else if (path.server->name == "eventLogLevel") {
            box = cbEventLogLevel;
        } else if (path.server->name == "useSSL") {
            box = chbUseSSL;
        }
    } else if (path.entryId) {
        const int index = IndexOfItemId(cbConfiguration, *path.entryId);
        if (index >= 0 && index != cbConfiguration->currentIndex()) {
            cbConfiguration->setCurrentIndex(index);
            // Refills the boxes without storing them first. This loses nothing, because both
            // callers run within aSaveExecute, after the shown entry was copied into FConfig.
            cbConfigurationChange();
        }
        // The entry list is the fallback for a finding about the entry as a whole or a field
        // without a box; the lines below replace it when there is a closer match.
        box = cbConfiguration;
        for (const TEntryBox& bound : entryBoxes()) {
            if (path.entry && bound.field == path.entry) {
                box = bound.box;
            }
        }
        if (path.entry && path.entry->name == "clientMode") {
            box = cbClientMode;
        }
    }
    // The service name and the portal URL pass through the window in boxes that are never shown:
    // nothing to go to.
    if (!box || box->isHidden()) {
        // isHidden tells of a widget that was itself hidden, so a box on a tab page that is merely
        // not in front gets past this test and is brought forward below.
        return;
    }
    // A box on a page not shown, or scrolled away, comes into view first.
    for (QWidget* w = box; w && w != this; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        // A QTabWidget keeps its pages in an inner stack, so a page's parent is the stack and its
        // grandparent the tab widget. Walking all the way up to the window also handles tabs
        // within tabs.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr)) {
            const int page = tabs->indexOf(w);
            if (page >= 0) {
                tabs->setCurrentIndex(page);
            }
        }
    }
    if (scrConfiguration) {
        scrConfiguration->ensureWidgetVisible(box);
    }
    activateWindow();
    box->setFocus(Qt::OtherFocusReason);
}

// Runs in a fixed order: make the folder, settle whether the file may be replaced, write, then
// remember the new state of the file. Write errors are reported here, with a first line saying
// that nothing was saved, and give false. Exceptions from the steps before the write go on to
// guarded.
bool TfrmMain::SaveFile(const QString& notes) {
    const QString path = edtFilePath->text();
    if (!createMissingFolder(path)) {
        return false;
    }
    const std::optional<bool> replaceAnyway = confirmReplace(path);
    if (!replaceAnyway) {
        return false;
    }
    TSaveResult result = TSaveResult::Written;
    try {
        result = writeConfiguration(path, *replaceAnyway);
    } catch (const EFileFailure& failure) {
        FDialogs.errorBox(QStringLiteral("Конфигурацията не е записана.\n") +
                          FileFailureText(failure.Failure()));
        return false;
    } catch (const EUnstorableValue& value) {
        // Built to reuse findingPlace and goToFinding, which read nothing but the path. The other
        // members can therefore stay empty.
        const TFinding place{value.EntryId() ? EntryFieldPath(*value.EntryId(), value.Field())
                                             : ServerFieldPath(value.Field()),
                             TSeverity::Error,
                             {},
                             {}};
        const QString why =
            value.Reason() == TUnstorableReason::CodePage
                ? QStringLiteral("стойността съдържа знаци, които кодовата таблица „%1“ не може да съхрани.")
                      .arg(QString::fromStdString(value.CodePage()))
                : QStringLiteral("стойността съдържа управляващи знаци, които конфигурационният файл не може "
                                 "да съдържа.");
        FDialogs.errorBox(
            QStringLiteral("Конфигурацията не е записана.\n%1: %2").arg(findingPlace(place), why));
        goToFinding(place);
        return false;
    } catch (const EKeyFileError& keys) {
        FDialogs.errorBox(QStringLiteral("Конфигурацията не е записана.\n") +
                          KeyFileProblemText(keys.Problem()));
        return false;
    } catch (const std::exception& error) {
        // The reason stays as the save gave it (it names the file); the first line says what it means here.
        FDialogs.errorBox(QStringLiteral("Конфигурацията не е записана.\n") +
                          QString::fromStdString(error.what()));
        return false;
    }
    // The file on disk is now different from the one remembered at load time. Without taking it
    // again, the window's own save would look like a change made by someone else, and the next
    // save would ask about it.
    try {
        FLoadedFile.Remember(
            platform::PathFromUtf8(path.toStdString())); // the file now holds what the window shows
    } catch (const std::exception&) {
        FLoadedFile.Forget(); // unreadable now: the next save asks first
    }
    rememberFindings({}); // the file now has what it shows: no later save asks about it again
    ShowMessageBox(FDialogs,
                   (result == TSaveResult::Written
                        ? QStringLiteral("Конфигурацията е записана успешно.")
                        : QStringLiteral("Файлът вече съдържа тази конфигурация: нищо не е записано.")) +
                       (notes.isEmpty()
                            ? QString()
                            : QStringLiteral("\r\rПроверката намери (не пречи на записа):") + notes),
                   QStringLiteral("Информация"), kInformation);
    return true;
}

TSaveResult TfrmMain::writeConfiguration(const QString& path, bool replaceAnyway) {
    const std::string file = path.toStdString();
    // velto-config takes the same lock: while one of its runs edits the file, the save waits.
    bool waited = false;
    // The callback sets the wait cursor and notes that it did, so the restore below matches it.
    // The lock object lives until the function returns and so covers the whole write.
    const TFileLock lock(platform::PathFromUtf8(file), kOtherWriterWait, [&waited] {
        waited = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    });
    if (waited) {
        QApplication::restoreOverrideCursor();
    }
    TSaveOptions options;
    // The user has agreed to replace a file the window didn't load, changed on disk or read-only.
    options.force = replaceAnyway;
    // A change after the questions above is refused rather than overwritten unseen.
    options.expected = FLoadedFile.Expected(platform::PathFromUtf8(file));
    // The expected state is the file as remembered, or no file for a path that the window holds
    // nothing at. It is taken from FLoadedFile and not from a new look at the disk, which would
    // accept a change made in the meantime.
    return FConfig.SaveConfigFile(file, options);
}

// Returns true when the save may go on, which includes a parent that exists but is no folder. It
// asks before creating, as a mistyped path would otherwise leave new folders behind.
bool TfrmMain::createMissingFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return true;
    }
    if (QFileInfo::exists(folder)) {
        return true; // not a folder: the save says why it can't write there
    }
    if (!askNoByDefault(QStringLiteral("Папката „%1“ не съществува.\rДа бъде ли създадена?")
                            .arg(QDir::toNativeSeparators(folder)))) {
        return false;
    }
    // mkpath also creates missing parents, so a single question covers a path that lacks several
    // levels.
    if (!QDir().mkpath(folder)) {
        ShowMessageBox(FDialogs,
                       QStringLiteral("Папката „%1“ не може да бъде създадена: конфигурацията не е записана.")
                           .arg(QDir::toNativeSeparators(folder)),
                       kRefusedCaption, kStop);
        return false;
    }
    return true;
}

bool TfrmMain::askNoByDefault(const QString& question) {
    return ShowMessageBox(FDialogs, question, kWarningCaption, kYesNoDefaultNo) == TMessageResult::Yes;
}

// Has three outcomes: an empty optional stops the save, false goes on without force, and true goes
// on with the user's consent to replace. An unchanged, writable file gives false without a
// question. The disk check can throw for a path that no save may replace; that reaches guarded,
// not the error texts of SaveFile.
std::optional<bool> TfrmMain::confirmReplace(const QString& path) {
    bool agreed = false;
    switch (FLoadedFile.Check(platform::PathFromUtf8(path.toStdString()))) {
    case TLoadedFile::TDiskState::NoFile:
        return false; // nothing to replace
    case TLoadedFile::TDiskState::AsLoaded:
        // No question about the content, but the read-only check after the switch still applies.
        break;
    case TLoadedFile::TDiskState::ChangedSinceLoad:
        if (!confirmReplaceChanged(path)) {
            return std::nullopt;
        }
        agreed = true;
        break;
    case TLoadedFile::TDiskState::DeletedSinceLoad:
        if (!askNoByDefault(QStringLiteral("Файлът „%1“ е изтрит от диска след зареждането му.\r"
                                           "Да бъде ли създаден отново?")
                                .arg(path))) {
            return std::nullopt;
        }
        // Returns at once, since a file that is gone has no permissions to ask about.
        return true;
    case TLoadedFile::TDiskState::NotLoaded:
        if (!askNoByDefault(
                QStringLiteral("Файлът „%1“ съществува, но не е зареден в редактора.\rДа бъде ли заменен?")
                    .arg(path))) {
            return std::nullopt;
        }
        agreed = true;
        break;
    }
    if (nobodyMayWrite(path)) {
        if (!askNoByDefault(QStringLiteral("Файлът „%1“ е само за четене: никой няма право да го променя.\r"
                                           "Да бъде ли заменен въпреки това?")
                                .arg(path))) {
            return std::nullopt;
        }
        // A file that is both changed and read-only gets two questions, and a refusal of either
        // stops the save.
        agreed = true;
    }
    return agreed;
}

bool TfrmMain::confirmReplaceChanged(const QString& path) {
    const QString question = QStringLiteral("Файлът „%1“ е променен на диска след зареждането му.\r"
                                            "Да бъде ли заменен с конфигурацията от прозореца?")
                                 .arg(path);
    // Viewing the differences comes back to the question, so the user decides after seeing them.
    // The other answers leave the loop.
    for (;;) {
        switch (ShowChoiceBox(FDialogs, question, kWarningCaption,
                              {TMessageButtons::Ok, TMessageIcon::Warning, 3}, kChangedOnDiskChoices)) {
        case kReplaceChoice:
            return true;
        case kDifferencesChoice:
            // FConfig already has the edits from the window, because aSaveExecute stored them
            // before asking, so the comparison shows what a save would change.
            ShowTextBox(FDialogs, DifferencesWithFile(path, FConfig),
                        QStringLiteral("Разлики с файла на диска"));
            break; // then the question again
        case kReloadChoice:
            reloadFromDisk(path);
            // False even after a successful reload: the save is over because the window now shows
            // the file's content. If the save came from closing the window, the window stays open.
            return false;
        default:
            return false;
        }
    }
}

void TfrmMain::reloadFromDisk(const QString& path) {
    // A file that no longer loads would leave the window empty: the edits stay instead.
    try {
        // A trial load into a separate object, since LoadFile empties the window before it reads.
        // The file is then read a second time by LoadFile.
        TRestServerConfiguration onDisk;
        onDisk.LoadConfiguration(path.toStdString());
    } catch (const std::exception& error) {
        ShowMessageBox(FDialogs,
                       QStringLiteral("Файлът „%1“ не може да бъде зареден отново; промените в прозореца са "
                                      "запазени.\r")
                               .arg(path) +
                           LoadFailureReason(error),
                       kWarningCaption, kWarning);
        return;
    }
    // Taken before LoadFile, which clears FDBConnSettings; the ID is what can be looked up again
    // afterwards. With no entry shown, -1 stands for none.
    const std::int32_t shownId = FDBConnSettings ? FDBConnSettings->Id() : -1;
    if (LoadFile()) {
        // The entry shown before stays in view when the file still has it.
        const int index = IndexOfItemId(cbConfiguration, shownId);
        // Row 0 needs no step because LoadFile has already shown it, and a negative index means
        // that the entry is no longer in the file.
        if (index > 0) {
            cbConfiguration->setCurrentIndex(index);
            cbConfigurationChange();
        }
    }
}

// Returns whether the content of the window may be given up: true when nothing changed, when the
// user drops the edits or when a save completed. Closing the window and opening another file both
// depend on it.
bool TfrmMain::saveOrDropEdits() {
    if (!FChanged) {
        return true;
    }
    const TMessageResult answer =
        ShowMessageBox(FDialogs, QStringLiteral("Конфигурацията е променена. Желаете ли да бъде записана?"),
                       kWarningCaption, kYesNoCancel);
    if (answer == TMessageResult::Cancel) {
        return false;
    }
    if (answer != TMessageResult::Yes) {
        return true; // No, or any other answer: the edits are dropped
    }
    // Only a completed save lets the edits go; a validation message or an error keeps them.
    bool saved = false;
    guarded([&] { saved = aSaveExecute(); });
    return saved;
}

void TfrmMain::btnExitClick() {
    close(); // closeEvent asks about unsaved edits
}

} // namespace velto
