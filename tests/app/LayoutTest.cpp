/*
 * Builds the editor's main window and compares it with fixed expectations: captions, kinds of
 * controls, fonts, pixel sizes and behaviour on resizing. LayoutTest opens the window in SetUp()
 * and looks controls up by object name, while rectOf() turns their places into window coordinates
 * so that controls in different panels can be compared. SmallScreenTest creates the window itself,
 * because a pretended screen area has to be set before the window is shown. After a resize the
 * pending events are processed before anything is measured. The picture test needs no window and
 * compares the built-in images with their SVG sources.
 */
#include "MainFormFixture.h"

#include "app/AppResources.h"
#include "support/TestNames.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTabWidget>

namespace velto::test {
namespace {

// Tries the three kinds in turn, as Qt gives them no common caption getter. Any other widget
// yields a text that matches no row of the caption table, so a control of the wrong kind shows up
// as a mismatch instead of being passed over.
QString captionOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return QString(button->text()).remove(u'&'); // as shown, the Alt letter underlined
    }
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    return QStringLiteral("<no caption>");
}

class LayoutTest : public MainFormTest {
protected:
    void SetUp() override { start(); }
    // Maps the widget's own origin to the form, because geometry() would be relative to the parent
    // panel. The result excludes the window's frame.
    QRect rectOf(const char* name) const {
        auto* widget = get(name);
        return QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
    }
};

TEST_F(LayoutTest, EveryCaption) {
    // Object name and exact caption. The comparison is letter for letter, so the spaces around the
    // group titles count too.
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"lblFilePath", "Конфигурационен файл:"},
        {"btnOpenConfigFile", "..."},
        {"gbxServerSettings", " Параметри за връзка с Велто Server "},
        {"gbxDbSettings", " Бази "},
        {"pnlSysParams", " Ситемни параметри "},
        {"gbxSSL", " Параметри за SSL връзка "},
        {"lblHost", "Машина:"},
        {"lblCommandPort", "Команден порт:"},
        {"lblFilePort", "Файлов порт:"},
        {"lblConfiguration", "Име:"},
        {"btnAddConfigId", "+"},
        {"lblDatabaseID", "Идентификатор на базата:"},
        {"lblUserName", "Потребител:"},
        {"lblPassword", "Парола:"},
        {"lblClientMode", "Режим:"},
        {"lblSysLogFile", "Системен журнален файл:"},
        {"btnOpenLogFile", "..."},
        {"lblEventLogLevel", "Ниво на журнала за събития:"},
        {"lblServiceName", "Име на service:"},
        {"lblAuthMode", "Режим за вход:"},
        {"lblPortalUrl", "Url на портала:"},
        {"lblPortNo", "Порт за връзка:"},
        {"chbUseSSL", "Използвай SSL"},
        {"lblRootCert", "RootCert файл:"},
        {"btnOpenRootCert", "..."},
        {"lblCertFile", "Cert файл:"},
        {"btnOpenCertFile", "..."},
        {"lblKeyFile", "Key файл:"},
        {"btnOpenKeyFile", "..."},
        {"lblKeyPassword", "Парола за Key.pem:"},
        {"pnlHint", "Отбелязаните със звезда полета са задължителни !"},
        {"btnSave", "Запис"},
        {"btnExit", "Изход"},
        {"lblAst1", "*"},
        {"lblAst2", "*"},
        {"lblAst3", "*"},
        {"lblAst4", "*"},
        {"lblAct5", "*"},
        {"lblAct6", "*"},
    };
    for (const auto& [name, caption] : captions) {
        // A control that is not found is skipped here, so the remaining rows are still checked.
        if (auto* widget = get(name)) {
            EXPECT_EQ(captionOf(widget), QString::fromUtf8(caption)) << name;
        }
    }
    EXPECT_EQ(form->windowTitle(), "Velto Rest Configuration Editor");
    auto* tabs = get<QTabWidget>("pgcConfigurations");
    // Has to stop the test on a mismatch: with no page, widget(0) would be null and the next line
    // would dereference it.
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->widget(0)->objectName(), "ts1");
    EXPECT_EQ(tabs->tabText(0), "Конфигурация");
    // These have no caption to compare, so the lookup by name is made for its own sake.
    for (const char* name : {"pnlFile", "pnlConfiguration", "pnlBottom", "edtFilePath", "cbClientMode"}) {
        get(name);
    }
}

TEST_F(LayoutTest, ControlKinds) {
    // isVisible() is also false while the window itself is hidden. The check of edtHost below
    // shows that the window is up, so these four are hidden in their own right.
    for (const char* name : {"lblServiceName", "edtServiceName", "lblPortalUrl", "edtPortalUrl"}) {
        EXPECT_FALSE(get(name)->isVisible()) << name;
    }
    EXPECT_TRUE(get("edtHost")->isVisible());
    EXPECT_EQ(edit("edtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("edtKeyPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(items("cbClientMode"), qtList(kClientModeNames));
    EXPECT_FALSE(combo("cbConfiguration")->isEditable());
    // The reversed direction puts the check mark to the right of its text.
    EXPECT_EQ(get<QCheckBox>("chbUseSSL")->layoutDirection(), Qt::RightToLeft);
    for (const char* name : {"btnOpenConfigFile", "btnOpenLogFile", "btnOpenRootCert", "btnOpenCertFile",
                             "btnOpenKeyFile", "btnSave", "btnExit"}) {
        EXPECT_EQ(get(name)->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    auto* save = get<QAction>("aSave");
    // The ampersand marks the Alt letter and is dropped, as captionOf() does for buttons.
    EXPECT_EQ(save->text().remove(u'&'), "Запис");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(get<QAbstractButton>("btnSave")->icon().isNull());
    EXPECT_FALSE(get<QAbstractButton>("btnExit")->icon().isNull());
    // The editor's own icon, drawn for it.
    const QImage icon = form->windowIcon().pixmap(32, 32).toImage();
    // Two null images compare equal, so without this stop a window with no icon at all could pass
    // the next check.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon, ApplicationIcon().pixmap(32, 32).toImage());
}

// The pictures the window shows are its SVG drawings, rendered by the build at every size it uses.
TEST(RenderedPicturesTest, AreTheirDrawings) {
    // Each drawing with the pixel sizes expected of it. The three smaller pictures come at 24 and
    // at one and a half times and twice that, 36 and 48.
    const std::vector<std::pair<const char*, std::vector<int>>> pictures = {
        {"velto-config-editor", {16, 32, 64, 128}},
        {"diskette", {24, 36, 48}},
        {"diskette-disabled", {24, 36, 48}},
        {"door", {24, 36, 48}},
    };
    for (const auto& [name, sizes] : pictures) {
        QSvgRenderer drawing(QStringLiteral(VELTO_ICON_SOURCES "/%1.svg").arg(QLatin1String(name)));
        // An unreadable drawing would render nothing, and the size checks below would then compare
        // against blank images, so the test ends here.
        ASSERT_TRUE(drawing.isValid()) << name;
        EXPECT_GT(drawing.defaultSize().width(), 0) << name;
        for (const int size : sizes) {
            // Starts from full transparency, since a new QImage holds uninitialised pixels and the
            // drawing need not cover them all. QImage equality looks at the format as well as the
            // pixels, so the premultiplied format is part of the expectation.
            QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            drawing.render(&painter);
            // Ends painting before the image is read for the comparison.
            painter.end();
            const QImage shown = RenderedPicture(QLatin1String(name), size);
            ASSERT_FALSE(shown.isNull()) << name << " at " << size;
            EXPECT_EQ(shown, drawn) << name << " at " << size;
        }
    }
    // The door is listed above at 24, 36 and 48 only; asking for 128 must give a null image, not a
    // scaled one.
    EXPECT_TRUE(RenderedPicture(QStringLiteral("door"), 128).isNull()) << "a size the build did not render";
    EXPECT_EQ(ApplicationIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
}

TEST_F(LayoutTest, DigitsOnlyBoxesRefuseOtherKeys) {
    // The entry's boxes take keys once there is an entry.
    dialogs.inputs = {QString("1"), QString("a")};
    // Uses up the two prepared answers, "1" and "a", in that order.
    click("btnAddConfigId");
    // The typed text is compared whole below, so the box has to be empty first; a leftover "1"
    // would turn "123" into "1123".
    erase("edtDatabaseID");
    for (const char* name : {"edtCommandPort", "edtFilePort", "edtDatabaseID", "edtPortNo"}) {
        // The letter, the minus, the Cyrillic letter and the space are dropped one by one and the
        // digits around them stay, which leaves "123".
        type(name, "1a-2Я 3");
        EXPECT_EQ(text(name), "123") << name;
    }
    // The counter-check: an ordinary box takes the same kinds of characters unchanged.
    type("edtHost", "a-2Я");
    EXPECT_EQ(text("edtHost"), "a-2Я");
    // A negative number shown from the file does not open the box to other characters.
    edit("edtPortNo")->setText("-1");
    // setText() leaves the cursor at the end, so the 2 lands after "-1" while the letter and the
    // space are refused, giving "-12".
    type("edtPortNo", "2a ");
    EXPECT_EQ(text("edtPortNo"), "-12");
}

TEST_F(LayoutTest, Fonts) {
    const QFont font = form->font();
    EXPECT_EQ(font.pointSize(), 8);
    // The family is checked only where Tahoma is installed; the point size is checked everywhere.
    if (QFontDatabase::hasFamily("Tahoma")) {
        EXPECT_EQ(font.family(), "Tahoma");
    }
    const QFont hint = get("pnlHint")->font();
    EXPECT_TRUE(hint.bold());
    // The hint's font is set in pixels, unlike the form's: pixelSize() returns -1 for a font sized
    // in points.
    EXPECT_EQ(hint.pixelSize(), 10);
    EXPECT_EQ(get("lblAst1")->font(), hint);
    EXPECT_EQ(get("pnlHint")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(get("btnSave")->font().bold());
}

TEST_F(LayoutTest, ResizingStretchesAndKeepsButtonsInPlace) {
    EXPECT_EQ(form->size(), QSize(588, 595));
    EXPECT_EQ(form->minimumSize(), QSize(580, 550));
    // QRect::right() is left + width - 1, so this is one more than the real gap. The same formula
    // is used before and after the resize, so the extra pixel cancels out.
    const auto edge = [this](const char* name) { return form->width() - rectOf(name).right(); };
    // All measurements are taken at the starting size, before the resize, and serve as the
    // reference afterwards.
    const int dotsEdge = edge("btnOpenConfigFile");
    const int sslEdge = edge("btnOpenKeyFile");
    const int pathWidth = rectOf("edtFilePath").width();
    const int hostWidth = rectOf("edtHost").width();
    const int portWidth = rectOf("edtCommandPort").width();
    // Controls that keep their size and their distance from the left edge.
    const std::vector<const char*> fixed = {
        "edtHost",         "cbConfiguration", "btnAddConfigId", "edtUsername", "edtPassword",  "cbClientMode",
        "cbEventLogLevel", "cbAuthMode",      "edtPortNo",      "chbUseSSL",   "lblDatabaseID"};
    std::vector<QRect> before;
    for (const char* name : fixed) {
        before.push_back(rectOf(name));
    }

    form->resize(900, 700);
    QApplication::processEvents();
    // The window grows from 588 to 900, and the stretching boxes must take up the whole difference
    // of 312.
    EXPECT_EQ(rectOf("edtFilePath").width(), pathWidth + 312);
    EXPECT_EQ(rectOf("edtCommandPort").width(), portWidth + 312);
    EXPECT_EQ(rectOf("edtHost").width(), hostWidth);
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(rectOf(fixed[i]), before[i]) << fixed[i];
    }
    EXPECT_EQ(edge("btnOpenConfigFile"), dotsEdge);
    EXPECT_EQ(edge("btnOpenKeyFile"), sslEdge);
    EXPECT_GT(rectOf("edtSysLogFile").width(), 600);
    // The extra 1 makes up for right() naming the last pixel inside. The pair must be centred in
    // 900 pixels, at 450, with one pixel of tolerance for rounding.
    const int pairCentre = (rectOf("btnSave").left() + rectOf("btnExit").right() + 1) / 2;
    EXPECT_NEAR(pairCentre, 450, 1);
    EXPECT_EQ(rectOf("btnSave").size(), QSize(90, 30));
    EXPECT_EQ(rectOf("pnlFile").height(), 41);
    EXPECT_EQ(rectOf("pnlBottom").height(), 75);
    EXPECT_EQ(rectOf("pnlHint").height(), 23);
}

TEST_F(LayoutTest, EveryRowFitsTheSmallestWindow) {
    form->resize(form->minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(580, 550));
    // The window's minimum is a fixed size, so this checks that the contents really fit in it: a
    // layout needing more than 580 by 550 would squeeze its rows.
    const QSize needed = form->layout()->totalMinimumSize();
    EXPECT_LE(needed.width(), 580);
    EXPECT_LE(needed.height(), 550);
    for (auto* box : form->findChildren<QWidget*>()) {
        // Hidden boxes are left out, because a layout gives no size to a widget that is not shown.
        if (box->isVisible() && (qobject_cast<QLineEdit*>(box) || qobject_cast<QComboBox*>(box) ||
                                 box->objectName().startsWith("btnOpen"))) {
            EXPECT_EQ(box->height(), 21) << box->objectName().toStdString();
        }
    }
    // The "..." buttons sit on the rows of their boxes.
    for (const auto& [box, dots] : {std::pair{"edtFilePath", "btnOpenConfigFile"},
                                    {"edtSysLogFile", "btnOpenLogFile"},
                                    {"edtRootCert", "btnOpenRootCert"},
                                    {"edtCertFile", "btnOpenCertFile"},
                                    {"edtKeyFile", "btnOpenKeyFile"}}) {
        EXPECT_EQ(rectOf(box).top(), rectOf(dots).top()) << dots;
    }
}

// ---- Screens smaller than the window ----

struct ScreenCase {
    // Gives the case its name in the test report.
    const char* name;
    QSize area;    // the screen's available area
    QSize minimum; // the window's minimum there, before the window's frame is taken off
    QSize bars;    // how many scroll bars the minimum makes room for, across and down
    bool smallest; // the window made as small as it goes
    bool across;   // the form scrolls sideways
    bool down;     // the form scrolls down
};

// Derives from MainFormTest directly, not from LayoutTest, whose SetUp() would already have opened
// the window on the real screen.
class SmallScreenTest : public MainFormTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    void startOn(QSize area) {
        useSample("example.xml");
        form = std::make_unique<TfrmMain>(dialogs, config, dir.path());
        // Must come before show(), so that the window opens with this area known. The lambda keeps
        // its own copy of the size, as the form holds on to it after this function returns.
        form->setScreenArea([area] { return area; });
        form->show();
        QApplication::processEvents();
    }
    // The part of the widget that the window shows.
    QRect shownPart(const char* name) const {
        auto* widget = get(name);
        const QRect inWindow(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
        // Cuts the widget against the window only, not against the scroll area's viewport; the
        // last box is compared with the viewport separately in the test.
        return inWindow.intersected(form->rect());
    }
};

TEST_P(SmallScreenTest, TheFormScrollsAndTheButtonsStayInView) {
    const auto& c = GetParam();
    startOn(c.area);
    // The frame's thickness is known only once the window has been shown, and it depends on the
    // platform, so it is measured, not assumed.
    const QSize frame = form->frameGeometry().size() - form->size();
    const int bar = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, form.get());
    // A bar for scrolling down takes width and one for scrolling sideways takes height. For
    // LowScreen, with a bar of 16 and a frame 30 high and 2 wide, the minimum is 580 + 16 = 596
    // wide, and its height of 420 is cut to 420 - 30 = 390.
    EXPECT_EQ(form->minimumSize(), (c.minimum + c.bars * bar).boundedTo(c.area - frame));
    EXPECT_LE(form->frameGeometry().width(), c.area.width());
    EXPECT_LE(form->frameGeometry().height(), c.area.height());
    if (c.smallest) {
        form->resize(form->minimumSize());
        QApplication::processEvents();
    }
    auto* scroller = get<QScrollArea>("scrConfiguration");
    EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), c.across);
    EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.down);
    for (const char* name : {"btnSave", "btnExit", "edtFilePath"}) {
        // The visible part equals the full size only if nothing of the control is cut off.
        EXPECT_EQ(shownPart(name).size(), get(name)->size()) << name << " wholly in view";
    }
    // Every row keeps its height however small the window: the form scrolls instead.
    for (const char* name : {"edtHost", "cbConfiguration", "edtSysLogFile", "edtKeyPassword"}) {
        EXPECT_EQ(get(name)->height(), 21) << name;
    }
    // Scrolled to the end, the last box comes into view.
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    // Set even where no bar is visible; the maximum is then 0 and nothing moves.
    scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QRect viewport(scroller->viewport()->mapTo(form.get(), QPoint(0, 0)), scroller->viewport()->size());
    auto* last = get("edtKeyPassword");
    const QRect lastBox(last->mapTo(form.get(), QPoint(0, 0)), last->size());
    // Only the vertical position is compared: the whole height of the last box has to lie within
    // the viewport.
    EXPECT_GE(lastBox.top(), viewport.top()) << "the last row reached";
    EXPECT_LE(lastBox.bottom(), viewport.bottom()) << "the last row reached";
}

// Covers room to spare, the same at the smallest window, too little height, too little width, and
// too little of both. LowScreen needs no shrinking to scroll: its 420 pixels are fewer than the
// 550 the form needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmallScreenTest,
    ::testing::Values(ScreenCase{"LargeScreen", {1920, 1080}, {580, 550}, {0, 0}, false, false, false},
                      ScreenCase{
                          "LargeScreenSmallestWindow", {1920, 1080}, {580, 550}, {0, 0}, true, false, false},
                      ScreenCase{"LowScreen", {1024, 420}, {580, 420}, {1, 0}, false, false, true},
                      ScreenCase{"NarrowScreen", {480, 900}, {480, 550}, {0, 1}, false, true, false},
                      ScreenCase{"SmallScreen", {400, 300}, {400, 300}, {1, 1}, true, true, true}),
    test::NameFromLabel());

} // namespace
} // namespace velto::test
