// The window's controls, one builder per region, top to bottom.
#include "app/MainForm.h"

#include "app/AppResources.h"
#include "app/ChoiceLists.h"
#include "app/InputFilters.h"
#include "app/MainFormTables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velto {

namespace {

constexpr int kRowHeight = 21; // every row of the groups
// Masked characters show as "*" whatever the style's own choice.
const QString kStarMask = QStringLiteral("QLineEdit { lineedit-password-character: 42; }");

// The hint line and the stars of mandatory fields.
QFont hintFont(const QFont& base) {
    // The family is looked up first because QFont accepts a name that isn't installed and quietly
    // substitutes some other font. Where MS Sans Serif is missing, the window's own font is used
    // instead.
    QFont font = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                     ? QFont(QStringLiteral("MS Sans Serif"))
                     : base;
    // A size in pixels replaces the point size that came with the base font, so the text keeps
    // fitting the heights set in pixels here, such as the 23 of the hint line.
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

// The application's style, except that a drop-down list opens as a list of at most maxVisibleItems
// that scrolls, where some styles open a list as high as the screen.
class TScrollingListStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Qt asks the style of the list's own widget, so the changed answer concerns just the lists
    // that were given this style through setStyle.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // A non-zero answer makes a list that can't be edited open like a menu over its current
        // item, and Qt then ignores maxVisibleItems. With 0 the limit set on the list holds.
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for every window; it lives as long as the application, which outlives the lists.
QStyle* scrollingListStyle() {
    // QPointer turns null when the style is deleted along with the application object. If a
    // process then makes another QApplication, the next call builds a new style instead of handing
    // out a dangling pointer.
    static QPointer<QStyle> shared;
    if (!shared) {
        // The proxy takes ownership of its base style. That is why it gets a fresh instance made
        // from the name of the application's style: given QApplication::style() itself, it would
        // own and later delete the style that the rest of the application draws with.
        shared = new TScrollingListStyle(QStyleFactory::create(QApplication::style()->name()));
        // QWidget::setStyle doesn't take ownership, so the application object has to own the
        // shared style. With a window as its parent, it would be deleted with that window while
        // lists of other windows still used it.
        shared->setParent(qApp);
    }
    return shared;
}

// Gives the widget back with its own type, so that creating, naming and storing it fit in one
// expression. It also serves objects that aren't widgets, such as the QAction of the save. The
// names are read as Latin-1, so keep them plain ASCII.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Makes the window's controls in its house style: named for tests, sized for 21-pixel rows,
// named for screen readers after their labels.
class TControlKit {
public:
    // The kit is a local of createControls and holds plain pointers to the two filters without
    // deleting them, because the controls go on using them after the kit is gone. One filter of
    // each kind serves all the boxes and lists made by this kit.
    explicit TControlKit(QWidget* window)
        : FStarFont(hintFont(window->font())), FRed(window->palette()),
          FDigitsOnly(new TDigitsOnlyFilter(window)), FWheelGuard(new TWheelGuard(window)) {
        // A label draws its text in the WindowText colour. The rest of the palette stays as the
        // window has it, so a star or the hint differs just in its text.
        FRed.setColor(QPalette::WindowText, Qt::red);
    }

    const QFont& starFont() const { return FStarFont; }
    const QPalette& red() const { return FRed; }

    // Controls are made without a parent. The layout that a builder adds them to gives them one
    // and with it an owner, so a new control must be put into a layout; otherwise it belongs to
    // nobody and would open as a window of its own when shown.
    QLabel* label(const char* name, const QString& text) const { return named(new QLabel(text), name); }
    QLabel* star(const char* name) const {
        auto* ast = label(name, QStringLiteral("*"));
        ast->setFont(FStarFont);
        ast->setPalette(FRed);
        // Without this name a screen reader would meet a bare asterisk; with it the star is read
        // as a mandatory field.
        ast->setAccessibleName(QStringLiteral("задължително поле"));
        return ast;
    }
    // A label with the star of a mandatory field right after it.
    static QHBoxLayout* starred(QLabel* caption, QLabel* ast) {
        auto* row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(caption);
        row->addWidget(ast);
        // The stretch takes the spare width of the cell. In a column widened by a longer caption
        // the star therefore stays 1 pixel after its own caption instead of drifting away from it.
        row->addStretch();
        return row;
    }
    // The label names its control: a screen reader reads the label's text without the colon.
    static void labels(QLabel* caption, QWidget* control) {
        caption->setBuddy(control);
        QString name = caption->text();
        // "Машина:" becomes "Машина", while a caption without a colon is used whole. The name is
        // taken once, here, so a caption changed later needs another call.
        if (name.endsWith(u':')) {
            name.chop(1);
        }
        control->setAccessibleName(name);
    }
    // With digits set, the box passes its events through the shared digit filter. The filter works
    // on events, so text that code puts in with setText doesn't go through it, and the range of a
    // number is not its concern.
    QLineEdit* edit(const char* name, bool digits = false) const {
        auto* box = named(new QLineEdit, name);
        box->setFixedHeight(kRowHeight);
        if (digits) {
            box->installEventFilter(FDigitsOnly);
        }
        return box;
    }
    // The echo mode is what hides the text; the style sheet just chooses the character, 42 being
    // the code of the asterisk. The same box is returned, so the call can wrap edit().
    static QLineEdit* masked(QLineEdit* box) {
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(kStarMask);
        return box;
    }
    QComboBox* list(const char* name) const {
        auto* combo = named(new QComboBox, name);
        combo->setFixedHeight(kRowHeight);
        // The wheel alone gives no focus, and without the focus it does not change the selection.
        combo->setFocusPolicy(Qt::StrongFocus);
        combo->installEventFilter(FWheelGuard);
        return combo;
    }
    static QPushButton* button(const char* name, const QString& caption) {
        auto* button = named(new QPushButton(caption), name);
        button->setAutoDefault(true); // Enter presses the focused button
        return button;
    }
    // These buttons all show the same three dots, so the accessible name is what tells a screen
    // reader which file each one picks.
    static QPushButton* dots(const char* name, const QString& accessibleName) {
        auto* dotsButton = button(name, QStringLiteral("..."));
        dotsButton->setFixedSize(25, kRowHeight);
        dotsButton->setCursor(Qt::PointingHandCursor);
        dotsButton->setAccessibleName(accessibleName);
        return dotsButton;
    }
    static QGroupBox* group(const char* name, const QString& caption) {
        return named(new QGroupBox(caption), name);
    }

private:
    QFont FStarFont;
    QPalette FRed;
    TDigitsOnlyFilter* FDigitsOnly;
    TWheelGuard* FWheelGuard;
};

// The builders store the controls that the rest of the form needs in the window's members, which
// are null until then, so events can be bound and values shown only after this has run. The groups
// are built first and then handed over together, in their order on the page.
void TfrmMain::createControls() {
    const TControlKit kit(this);
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(buildFileBar(kit));
    QGroupBox* server = buildServerGroup(kit);
    QGroupBox* databases = buildDatabaseGroup(kit);
    QGroupBox* system = buildSystemGroup(kit);
    QGroupBox* ssl = buildSslGroup(kit);
    // On a screen smaller than the window's designed minimum the groups scroll; the file bar and the
    // buttons stay in view.
    scrConfiguration = named(new QScrollArea, "scrConfiguration");
    scrConfiguration->setFrameShape(QFrame::NoFrame);
    // The page follows the size of the scroll area and scroll bars appear once the area is smaller
    // than the page's minimum. Without this the page would stay at its own size and not widen with
    // the window.
    scrConfiguration->setWidgetResizable(true);
    scrConfiguration->setWidget(buildConfigurationArea({server, databases, system, ssl}));
    // The file bar and the button panel have fixed heights, 41 and 75, so whatever height remains
    // goes to the scroll area: a window 600 high leaves it 484.
    windowLayout->addWidget(scrConfiguration, 1);
    windowLayout->addWidget(buildButtons(kit));
}

QWidget* TfrmMain::buildFileBar(const TControlKit& kit) {
    auto* pnlFile = named(new QWidget, "pnlFile");
    pnlFile->setFixedHeight(41);
    auto* fileRow = new QHBoxLayout(pnlFile);
    fileRow->setContentsMargins(8, 0, 8, 0);
    auto* lblFilePath = kit.label("lblFilePath", QStringLiteral("Конфигурационен файл:"));
    edtFilePath = kit.edit("edtFilePath");
    kit.labels(lblFilePath, edtFilePath);
    btnOpenConfigFile = kit.dots("btnOpenConfigFile", QStringLiteral("Отваряне на конфигурационен файл"));
    fileRow->addWidget(lblFilePath);
    fileRow->addWidget(edtFilePath, 1);
    fileRow->addWidget(btnOpenConfigFile);
    return pnlFile;
}

QGroupBox* TfrmMain::buildServerGroup(const TControlKit& kit) {
    auto* gbxServerSettings =
        kit.group("gbxServerSettings", QStringLiteral(" Параметри за връзка с Велто Server "));
    auto* grid = new QGridLayout(gbxServerSettings);
    auto* lblHost = kit.label("lblHost", QStringLiteral("Машина:"));
    auto* lblCommandPort = kit.label("lblCommandPort", QStringLiteral("Команден порт:"));
    auto* lblFilePort = kit.label("lblFilePort", QStringLiteral("Файлов порт:"));
    edtHost = kit.edit("edtHost");
    edtHost->setFixedWidth(150);
    edtCommandPort = kit.edit("edtCommandPort", true);
    edtFilePort = kit.edit("edtFilePort", true);
    kit.labels(lblHost, edtHost);
    kit.labels(lblCommandPort, edtCommandPort);
    kit.labels(lblFilePort, edtFilePort);
    grid->addLayout(kit.starred(lblHost, kit.star("lblAst1")), 0, 0);
    grid->addWidget(edtHost, 0, 1);
    // Column 2 holds no control; it is the gap between the host on the left and the two ports on
    // the right.
    grid->setColumnMinimumWidth(2, 16);
    grid->addLayout(kit.starred(lblCommandPort, kit.star("lblAst2")), 0, 3);
    grid->addWidget(edtCommandPort, 0, 4);
    grid->addLayout(kit.starred(lblFilePort, kit.star("lblAst3")), 1, 3);
    grid->addWidget(edtFilePort, 1, 4);
    grid->setColumnStretch(4, 1);
    return gbxServerSettings;
}

QGroupBox* TfrmMain::buildDatabaseGroup(const TControlKit& kit) {
    auto* gbxDbSettings = kit.group("gbxDbSettings", QStringLiteral(" Бази "));
    auto* rows = new QVBoxLayout(gbxDbSettings);

    auto* lblConfiguration = kit.label("lblConfiguration", QStringLiteral("Име:"));
    auto* lblDatabaseID = kit.label("lblDatabaseID", QStringLiteral("Идентификатор на базата:"));
    cbConfiguration = kit.list("cbConfiguration");
    cbConfiguration->setFixedWidth(140);
    btnAddConfigId = kit.button("btnAddConfigId", QStringLiteral("+"));
    btnAddConfigId->setFixedSize(kRowHeight, kRowHeight);
    btnAddConfigId->setAccessibleName(QStringLiteral("Добавяне на конфигурация"));
    btnRemoveConfigId = kit.button("btnRemoveConfigId", QStringLiteral("−"));
    btnRemoveConfigId->setFixedSize(kRowHeight, kRowHeight);
    btnRemoveConfigId->setAccessibleName(QStringLiteral("Премахване на конфигурация"));
    // Starts disabled because there is no entry to remove yet; actlst1Update enables it.
    btnRemoveConfigId->setEnabled(false);
    // Entries of the same name told apart. As wide as the longest ID, so that the row stays put.
    lblConfigurationId = kit.label("lblConfigurationId", QString());
    lblConfigurationId->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("ID: 2147483647")));
    // Lets the user select the ID with the mouse and copy it.
    lblConfigurationId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long list opens as a window of 20 items that scrolls, whatever the style's own habit.
    cbConfiguration->setMaxVisibleItems(20);
    cbConfiguration->setStyle(scrollingListStyle());
    edtDatabaseID = kit.edit("edtDatabaseID", true);
    edtDatabaseID->setMinimumWidth(40);
    kit.labels(lblConfiguration, cbConfiguration);
    kit.labels(lblDatabaseID, edtDatabaseID);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(lblConfiguration);
    row1->addWidget(kit.star("lblAst4"));
    row1->addWidget(cbConfiguration);
    row1->addWidget(btnAddConfigId);
    row1->addWidget(btnRemoveConfigId);
    row1->addWidget(lblConfigurationId);
    row1->addWidget(lblDatabaseID);
    row1->addWidget(kit.star("lblAct5"));
    row1->addWidget(edtDatabaseID, 1);

    auto* lblUserName = kit.label("lblUserName", QStringLiteral("Потребител:"));
    auto* lblPassword = kit.label("lblPassword", QStringLiteral("Парола:"));
    auto* lblClientMode = kit.label("lblClientMode", QStringLiteral("Режим:"));
    edtUsername = kit.edit("edtUsername");
    edtUsername->setFixedWidth(110);
    edtPassword = kit.masked(kit.edit("edtPassword"));
    edtPassword->setFixedWidth(100);
    cbClientMode = kit.list("cbClientMode");
    // Designed items without ids: an item's index is the entry's TClientMode.
    for (const TIdNamePair& mode : ClientModeNames) {
        // Just the name goes into the list, without the pair's number, so ClientModeNames must
        // stay in the order of the TClientMode values. An item put in the middle would shift the
        // meaning of those after it.
        cbClientMode->addItem(mode.Name);
    }
    // Qt selects the first item as soon as one is added to an empty list. Clearing the selection
    // keeps the form from showing a mode that no entry has set.
    cbClientMode->setCurrentIndex(-1);
    cbClientMode->setFixedWidth(105);
    kit.labels(lblUserName, edtUsername);
    kit.labels(lblPassword, edtPassword);
    kit.labels(lblClientMode, cbClientMode);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(lblUserName);
    row2->addWidget(edtUsername);
    row2->addSpacing(10);
    row2->addWidget(lblPassword);
    row2->addWidget(edtPassword);
    row2->addSpacing(10);
    row2->addWidget(lblClientMode);
    row2->addWidget(cbClientMode);
    row2->addStretch();

    rows->addLayout(row1);
    rows->addLayout(row2);
    return gbxDbSettings;
}

QGroupBox* TfrmMain::buildSystemGroup(const TControlKit& kit) {
    auto* pnlSysParams = kit.group("pnlSysParams", QStringLiteral(" Ситемни параметри "));
    auto* grid = new QGridLayout(pnlSysParams);
    auto* lblSysLogFile = kit.label("lblSysLogFile", QStringLiteral("Системен журнален файл:"));
    auto* lblEventLogLevel = kit.label("lblEventLogLevel", QStringLiteral("Ниво на журнала за събития:"));
    auto* lblServiceName = kit.label("lblServiceName", QStringLiteral("Име на service:"));
    auto* lblAuthMode = kit.label("lblAuthMode", QStringLiteral("Режим за вход:"));
    auto* lblPortalUrl = kit.label("lblPortalUrl", QStringLiteral("Url на портала:"));
    auto* lblPortNo = kit.label("lblPortNo", QStringLiteral("Порт за връзка:"));
    edtSysLogFile = kit.edit("edtSysLogFile");
    btnOpenLogFile = kit.dots("btnOpenLogFile", QStringLiteral("Избор на системен журнален файл"));
    // This list gets no items in the builder, unlike cbAuthMode below, which is filled on the
    // spot. It stays empty until other code fills it.
    cbEventLogLevel = kit.list("cbEventLogLevel");
    cbEventLogLevel->setFixedWidth(200);
    edtServiceName = kit.edit("edtServiceName");
    cbAuthMode = kit.list("cbAuthMode");
    cbAuthMode->setFixedWidth(200);
    FillIdNameList(cbAuthMode, AuthModeNames, false, 0, {});
    edtPortalUrl = kit.edit("edtPortalUrl");
    edtPortNo = kit.edit("edtPortNo", true);
    edtPortNo->setFixedWidth(80);
    chbUseSSL = named(new QCheckBox(QStringLiteral("Използвай SSL")), "chbUseSSL");
    chbUseSSL->setLayoutDirection(Qt::RightToLeft); // box right of the caption
    kit.labels(lblSysLogFile, edtSysLogFile);
    kit.labels(lblEventLogLevel, cbEventLogLevel);
    kit.labels(lblServiceName, edtServiceName);
    kit.labels(lblAuthMode, cbAuthMode);
    kit.labels(lblPortalUrl, edtPortalUrl);
    kit.labels(lblPortNo, edtPortNo);
    // These four are built and placed in the grid like the rest, so their pointers are valid and
    // code may read and fill them. Hiding them explicitly here keeps them hidden when the window
    // is shown. The element type is spelled out because the list mixes labels and edit boxes.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{lblServiceName, edtServiceName, lblPortalUrl, edtPortalUrl}) {
        hidden->setVisible(false);
    }

    grid->addWidget(lblSysLogFile, 0, 0);
    // Spans columns 1 to 4, so the log path runs above both halves of the group and its button
    // stands alone in column 5.
    grid->addWidget(edtSysLogFile, 0, 1, 1, 4);
    grid->addWidget(btnOpenLogFile, 0, 5);
    grid->addWidget(lblEventLogLevel, 1, 0);
    grid->addWidget(cbEventLogLevel, 1, 1);
    grid->addWidget(lblServiceName, 1, 3);
    grid->addWidget(edtServiceName, 1, 4);
    grid->addWidget(lblAuthMode, 2, 0);
    grid->addWidget(cbAuthMode, 2, 1);
    grid->addWidget(lblPortalUrl, 2, 3);
    grid->addWidget(edtPortalUrl, 2, 4);
    grid->addLayout(kit.starred(lblPortNo, kit.star("lblAct6")), 3, 0);
    grid->addWidget(edtPortNo, 3, 1, Qt::AlignLeft);
    grid->addWidget(chbUseSSL, 3, 3, Qt::AlignLeft);
    // The stretching column holds only hidden boxes: a spacer gives it the width instead of the check box.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 3, 4);
    grid->setColumnStretch(4, 1);
    return pnlSysParams;
}

QGroupBox* TfrmMain::buildSslGroup(const TControlKit& kit) {
    // Kept in a member, unlike the other groups, so that code outside the builder can reach the
    // SSL settings as one whole.
    gbxSSL = kit.group("gbxSSL", QStringLiteral(" Параметри за SSL връзка "));
    auto* grid = new QGridLayout(gbxSSL);
    // Builds one row of label, path box and picker button. The box and the button come in as
    // references to the window's member pointers, so the call itself fills edtRootCert,
    // btnOpenRootCert and the others.
    const auto fileRow = [&](int row, const char* labelName, const QString& caption, QLineEdit*& box,
                             const char* boxName, QPushButton*& dotsButton, const char* dotsName) {
        auto* rowLabel = kit.label(labelName, caption);
        box = kit.edit(boxName);
        QString what = caption;
        // The last character is cut without a look at it, so each caption passed here must end in
        // a colon: "RootCert файл:" gives the button the name "Избор на RootCert файл".
        what.chop(1); // the colon
        dotsButton = kit.dots(dotsName, QStringLiteral("Избор на ") + what);
        kit.labels(rowLabel, box);
        grid->addWidget(rowLabel, row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(dotsButton, row, 2);
    };
    fileRow(0, "lblRootCert", QStringLiteral("RootCert файл:"), edtRootCert, "edtRootCert", btnOpenRootCert,
            "btnOpenRootCert");
    fileRow(1, "lblCertFile", QStringLiteral("Cert файл:"), edtCertFile, "edtCertFile", btnOpenCertFile,
            "btnOpenCertFile");
    fileRow(2, "lblKeyFile", QStringLiteral("Key файл:"), edtKeyFile, "edtKeyFile", btnOpenKeyFile,
            "btnOpenKeyFile");
    auto* lblKeyPassword = kit.label("lblKeyPassword", QStringLiteral("Парола за Key.pem:"));
    edtKeyPassword = kit.masked(kit.edit("edtKeyPassword"));
    kit.labels(lblKeyPassword, edtKeyPassword);
    grid->addWidget(lblKeyPassword, 3, 0);
    // A password has no file to pick, so its box also takes the column of the dots buttons and
    // ends level with them.
    grid->addWidget(edtKeyPassword, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    return gbxSSL;
}

QWidget* TfrmMain::buildConfigurationArea(std::initializer_list<QGroupBox*> groups) {
    auto* pnlConfiguration = named(new QWidget, "pnlConfiguration");
    auto* configLayout = new QVBoxLayout(pnlConfiguration);
    configLayout->setContentsMargins(2, 0, 2, 0);
    pgcConfigurations = named(new QTabWidget, "pgcConfigurations");
    auto* ts1 = named(new QWidget, "ts1");
    auto* pageLayout = new QVBoxLayout(ts1);
    // Compact enough that every row keeps its height in the smallest window.
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(2);
    for (QGroupBox* box : groups) {
        // Each group must already have its layout when it comes here, since the pointer is used
        // without a check. Margins are set in this one place so that the groups look alike.
        box->layout()->setContentsMargins(8, 2, 8, 4);
        box->layout()->setSpacing(3);
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            // For a grid, setSpacing sets both directions, so the wider 6 between columns has to
            // come after it. The database group has a vertical layout: the cast gives null for it,
            // and its rows inherit the 3.
            grid->setHorizontalSpacing(6);
        }
        pageLayout->addWidget(box);
    }
    // Spare height gathers below the last group instead of spreading the rows apart.
    pageLayout->addStretch();
    pgcConfigurations->addTab(ts1, QStringLiteral("Конфигурация"));
    configLayout->addWidget(pgcConfigurations);
    return pnlConfiguration;
}

QWidget* TfrmMain::buildButtons(const TControlKit& kit) {
    auto* pnlBottom = named(new QWidget, "pnlBottom");
    // The hint takes 23, the gap 2, the buttons 30 and the bottom margin 6, together 61. The
    // remaining 14 go to the stretch at the end, so a taller hint or button needs a larger panel.
    pnlBottom->setFixedHeight(75);
    auto* bottomLayout = new QVBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 6);
    bottomLayout->setSpacing(2);
    auto* pnlHint = kit.label("pnlHint", QStringLiteral("Отбелязаните със звезда полета са задължителни !"));
    pnlHint->setFont(kit.starFont());
    pnlHint->setPalette(kit.red());
    pnlHint->setAlignment(Qt::AlignCenter);
    pnlHint->setFixedHeight(23);
    bottomLayout->addWidget(pnlHint);

    QFont bold = font();
    bold.setBold(true);
    const auto bigButton = [&](const char* name, const QString& caption) {
        auto* button = kit.button(name, caption);
        button->setFixedSize(90, 30);
        button->setFont(bold);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    btnSave = bigButton("btnSave", QStringLiteral("&Запис"));
    btnSave->setIcon(ButtonIcon(QStringLiteral("diskette"), QStringLiteral("diskette-disabled")));
    btnExit = bigButton("btnExit", QStringLiteral("&Изход"));
    btnExit->setIcon(ButtonIcon(QStringLiteral("door")));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnSave);
    buttonRow->addSpacing(8);
    buttonRow->addWidget(btnExit);
    buttonRow->addStretch();
    bottomLayout->addLayout(buttonRow);
    bottomLayout->addStretch();

    // A plain QObject that groups the action under the window: it owns aSave and is itself deleted
    // with the window.
    auto* actlst1 = named(new QObject(this), "actlst1");
    aSave = named(new QAction(QStringLiteral("&Запис"), actlst1), "aSave");
    // The action and btnSave are not linked by Qt, so each has its own enabled state and both
    // start disabled. Code that changes one must change the other too, or Ctrl+S and the button
    // would disagree; a disabled action ignores its shortcut.
    aSave->setEnabled(false);
    aSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    aSave->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget. Added to the window, Ctrl+S
    // answers whichever control in it has the focus.
    addAction(aSave);
    // The caption is taken from the action, which makes the action's text the one that counts for
    // the button.
    btnSave->setText(aSave->text());
    btnSave->setEnabled(false);
    return pnlBottom;
}

} // namespace velto
