// Every value typed into the window lands in its own field of the saved file.
#include "MainFormFixture.h"
#include "WindowMessages.h"

#include <QCheckBox>

#include <functional>

namespace velto::test {
namespace {

using ServerField = std::function<std::string(const TRestServerConnectionSettings&)>;

struct TypedServerValue {
    const char* box;
    const char* typed;
    ServerField saved;
};

// Distinct values everywhere, so that a value saved into a neighbour's field shows.
const std::vector<TypedServerValue> kServerValues = {
    {"edtHost", "srv-нов", [](const auto& s) { return s.Host(); }},
    {"edtCommandPort", "6101", [](const auto& s) { return std::to_string(s.CommandPort()); }},
    {"edtFilePort", "6202", [](const auto& s) { return std::to_string(s.FilePort()); }},
    {"edtPortNo", "6303", [](const auto& s) { return std::to_string(s.Port()); }},
    {"edtSysLogFile", "/var/log/velto/журнал.log", [](const auto& s) { return s.SysLogFile(); }},
    {"edtRootCert", "/etc/velto/root-нов.pem", [](const auto& s) { return s.RootCertFile(); }},
    {"edtCertFile", "/etc/velto/cert-нов.crt", [](const auto& s) { return s.CertFile(); }},
    {"edtKeyFile", "/etc/velto/key-нов.key", [](const auto& s) { return s.KeyFile(); }},
    {"edtKeyPassword", "ключ-Парола 7", [](const auto& s) { return s.SSLKeyPassword(); }},
};

TEST_F(MainFormTest, EveryEditableValueTypedIsSavedInItsOwnField) {
    useSample("example.xml");
    start();
    // The server settings, then the SSL box last: unchecked, its group takes no typing.
    for (const auto& value : kServerValues) {
        retype(value.box, QString::fromUtf8(value.typed));
    }
    pick("cbEventLogLevel", 2); // file: 1
    pick("cbAuthMode", 1);      // file: 2
    auto* ssl = get<QCheckBox>("chbUseSSL");
    QTest::mouseClick(ssl, Qt::LeftButton, {}, ssl->rect().center());
    ASSERT_FALSE(ssl->isChecked());

    // The second entry's four values (file: "archive", "archive", 7, portal).
    pick("cbConfiguration", 1);
    retype("edtUsername", "архив-потребител");
    retype("edtPassword", "архив-Парола!");
    retype("edtDatabaseID", "77");
    pick("cbClientMode", 0);
    dialogs.answers = {kSaveAnyway}; // "srv-нов" is no host name
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 2U);
    EXPECT_EQ(dialogs.calls[0].items,
              QStringList{QStringLiteral("Машина: Името на машината не е валидно име или адрес.")});
    ASSERT_EQ(dialogs.calls[1],
              savedBox({QStringLiteral("Системен журнален файл: Папката на журналния файл не съществува.")}));

    const auto saved = reread();
    EXPECT_GE(saved->Version(), 3);
    const auto& server = saved->ServerConnectionSettings();
    for (const auto& value : kServerValues) {
        EXPECT_EQ(value.saved(server), value.typed) << value.box;
    }
    EXPECT_EQ(server.EventLogLevel(), 2);
    EXPECT_EQ(server.AuthMode(), 1);
    EXPECT_FALSE(server.UseSSL());
    // The hidden boxes give back what the file held.
    EXPECT_EQ(server.ServiceName(), "RestService");
    EXPECT_EQ(server.PortalUrl(), "");

    ASSERT_EQ(saved->ConfigList().Count(), 2u);
    const auto& edited = saved->GetDbSettings(2);
    EXPECT_EQ(edited.Id(), 2);
    EXPECT_EQ(edited.Name(), "Archive");
    EXPECT_EQ(edited.UserName(), "архив-потребител");
    EXPECT_EQ(edited.Password(), "архив-Парола!");
    EXPECT_EQ(edited.DatabaseID(), 77);
    EXPECT_EQ(edited.ClientMode(), TClientMode::etWebModule);
    const auto& untouched = saved->GetDbSettings(1);
    EXPECT_EQ(untouched.Name(), "Main");
    EXPECT_EQ(untouched.UserName(), "rest_user");
    EXPECT_EQ(untouched.Password(), "S3cret!");
    EXPECT_EQ(untouched.DatabaseID(), 1);
    EXPECT_EQ(untouched.ClientMode(), TClientMode::etWebModule);

    // The window and a fresh load agree on what is now in the file.
    EXPECT_FALSE(form->changed());
    EXPECT_EQ(text("edtUsername"), "архив-потребител");
}

} // namespace
} // namespace velto::test
