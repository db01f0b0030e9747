// Where a save goes: a folder that does not exist is offered for creation first, and a folder
// named outside the ANSI code page (Cyrillic under code page 1252 on Windows) is found again.
#include "MainFormFixture.h"
#include "WindowMessages.h"

#include <QFile>
#include <QFileInfo>

#include <string>

namespace velto::test {
namespace {

struct MissingFolderCase {
    const char* name;
    int answer;
    bool created;
};

class MissingFolderTest : public MainFormTest, public ::testing::WithParamInterface<MissingFolderCase> {};

// A save into a folder that does not exist asks to create it (Enter: Не); only Да creates it and
// saves, and either way the window keeps its edits until a save completes.
TEST_P(MissingFolderTest, IsOfferedForCreation) {
    const MissingFolderCase& c = GetParam();
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    const QString folder = pathIn("new/conf");
    const QString target = QDir::toNativeSeparators(folder + QStringLiteral("/RestServerConfig.xml"));
    edit("edtFilePath")->setText(target);
    type("edtUsername", QStringLiteral("2"));
    dialogs.calls.clear();
    dialogs.answers = {c.answer};
    click("btnSave");
    ASSERT_GE(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0], message(QStringLiteral("Папката „%1“ не съществува.\rДа бъде ли създадена?")
                                            .arg(QDir::toNativeSeparators(folder)),
                                        kWarning, 0x4 | 0x30 | 0x100));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(QFileInfo(folder).isDir(), c.created);
    EXPECT_EQ(QFileInfo::exists(target), c.created);
    if (c.created) {
        ASSERT_EQ(dialogs.calls.size(), 2U);
        EXPECT_TRUE(dialogs.calls[1].text.startsWith(kSaved)) << dialogs.calls[1].text.toStdString();
        EXPECT_EQ(reread(target)->ConfigList().Find(1)->UserName().back(), '2');
        EXPECT_FALSE(form->changed());
    } else {
        EXPECT_EQ(dialogs.calls.size(), 1U);
        EXPECT_FALSE(QFileInfo::exists(pathIn("new")));
        EXPECT_TRUE(form->changed());
        EXPECT_TRUE(saveEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MissingFolderTest,
    ::testing::Values(MissingFolderCase{"Enter", kPressEnter, false},
                      MissingFolderCase{"No", static_cast<int>(TMessageResult::No), false},
                      MissingFolderCase{"Yes", static_cast<int>(TMessageResult::Yes), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows once saved such a file through the ANSI code page: the lock and the check that the file
// is as loaded went to a path that does not exist, and the save failed.
TEST_F(MainFormTest, AFileInAFolderWithACyrillicNameIsOpenedAndSavedThere) {
    useSample("example.xml");
    const QString folder = dir.filePath(QStringLiteral("Конфигурации на услугата"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir::toNativeSeparators(folder + QStringLiteral("/RestServerConfig.xml"));
    ASSERT_TRUE(QFile::copy(defaultPath(), target));
    const QByteArray before = fileBytes(target);
    start();
    dialogs.files = {target};
    click("btnOpenConfigFile");
    ASSERT_EQ(text("edtFilePath"), target);
    type("edtUsername", QStringLiteral("2"));
    dialogs.calls.clear();
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_TRUE(dialogs.calls[0].text.startsWith(kSaved)) << dialogs.calls[0].text.toStdString();
    EXPECT_EQ(reread(target)->ConfigList().Find(1)->UserName().back(), '2');
    EXPECT_EQ(fileBytes(target + QStringLiteral(".bak")), before);
    EXPECT_FALSE(form->changed());
}

} // namespace
} // namespace velto::test
