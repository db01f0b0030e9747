#pragma once

#include "FakeDialogs.h"
#include "QtTempFolder.h"
#include "app/MainForm.h"
#include "config/model/ConfigurationData.h"
#include "support/ChoiceNames.h"
#include "support/TestKeys.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace velto::test {

// A TfrmMain on a fresh configuration, with its default file in a temporary folder and
// scripted dialogs. Controls are reached by their object names.
class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallTestKeys(); }

    void TearDown() override { form.reset(); }

    QString defaultPath() const {
        return QDir::toNativeSeparators(dir.filePath(QStringLiteral("RestServerConfig.xml")));
    }

    // Makes a shared sample the default file.
    void useSample(const char* name) {
        const QString sample = QString::fromStdString((SharedTestData() / "config" / name).string());
        ASSERT_TRUE(QFile::copy(sample, defaultPath()));
        QFile::setPermissions(defaultPath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    void useXml(const QByteArray& xml) {
        QFile file(defaultPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

    QByteArray fileBytes(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray fileBytes() const { return fileBytes(defaultPath()); }
    void writeBytes(const QString& path, const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A path in the test's folder.
    QString pathIn(const char* name) const {
        return QDir::toNativeSeparators(dir.filePath(QLatin1String(name)));
    }

    // Shows the window, which runs its start-up.
    void start() {
        form = std::make_unique<TfrmMain>(dialogs, config, dir.path());
        form->show();
    }

    template <class T = QWidget> T* get(const char* name) const {
        auto* widget = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    QComboBox* combo(const char* name) const { return get<QComboBox>(name); }
    QString text(const char* name) const { return edit(name)->text(); }

    // Types as the keyboard would, one key event per character (any script).
    void type(const char* name, const QString& typed) const {
        auto* box = edit(name);
        for (QChar ch : typed) {
            QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    void erase(const char* name) const {
        auto* box = edit(name);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    // Types over what the box holds.
    void retype(const char* name, const QString& typed) const {
        erase(name);
        type(name, typed);
    }
    void click(const char* name) const { QTest::mouseClick(get<QAbstractButton>(name), Qt::LeftButton); }
    // A user's pick with the keyboard (the program's setCurrentIndex is no pick); the window may refuse it.
    void tryPick(const char* name, int index) const {
        auto* list = combo(name);
        list->setCurrentIndex(index > 0 ? index - 1 : 1);
        QTest::keyClick(list, index > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    void pick(const char* name, int index) const {
        tryPick(name, index);
        EXPECT_EQ(combo(name)->currentIndex(), index);
    }
    bool saveEnabled() const { return get<QAbstractButton>("btnSave")->isEnabled(); }
    template <std::size_t N> static QStringList qtList(const std::array<std::string_view, N>& names) {
        QStringList all;
        for (std::string_view name : names) {
            all << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        }
        return all;
    }
    QStringList items(const char* name) const {
        QStringList all;
        for (int i = 0; i < combo(name)->count(); ++i) {
            all << combo(name)->itemText(i);
        }
        return all;
    }

    // The saved file as a fresh configuration sees it.
    std::unique_ptr<TRestServerConfiguration> reread(const QString& path) const {
        auto saved = std::make_unique<TRestServerConfiguration>();
        saved->LoadConfiguration(path.toStdString());
        return saved;
    }
    std::unique_ptr<TRestServerConfiguration> reread() const { return reread(defaultPath()); }

    QtTempFolder dir;
    TFakeDialogs dialogs;
    TRestServerConfiguration config;
    std::unique_ptr<TfrmMain> form;
};

} // namespace velto::test
