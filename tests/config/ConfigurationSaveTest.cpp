/*
 * Checks what saving a server configuration leaves in the file, in its backups and in the model.
 * The tests fill a TRestServerConfiguration, save it into a temporary folder, and then compare the
 * bytes on disk or load them into a second model. Expected texts call EncryptConfigValue
 * themselves, so they hold only while the same keys are installed and equal values encrypt to
 * equal text. A value that cannot be stored must be refused before the version, the file or a
 * backup changes, whereas a failed write leaves the version raised. Further tests pin which
 * decoding DecodeConfigValue chooses for a version.
 */
#include "config/model/ConfigurationData.h"
#include "config/xml/UnstorableValue.h"
#include "protection/ConfigProfile.h"
#include "protection/Errors.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velto {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The parameterized suites below derive from this fixture too, so they get the same keys, example
// and folder.
class SaveConfig : public ::testing::Test {
protected:
    // Runs once per suite, not once per test. The installed keys live outside the fixture, so a
    // test that installs others has to put these back before it ends.
    static void SetUpTestSuite() { test::InstallTestKeys(); }

    // The example configuration of the file format description.
    static void fillExample(TRestServerConfiguration& c) {
        // Nearly every server setting gets a value that differs from its initial one, so a field
        // left out of the file or swapped with another shows in the comparison. PortalUrl stays
        // unset on purpose of the layout test, which expects it as an empty element.
        auto& s = c.ServerConnectionSettings();
        s.SetHost("SRV01");
        s.SetPort(8888);
        s.SetUseSSL(true);
        s.SetCommandPort(5100);
        s.SetFilePort(5101);
        s.SetSSLKeyPassword("KeyPass-2024");
        s.SetSysLogFile("C:\\Logs\\rest.log");
        s.SetEventLogLevel(1);
        s.SetRootCertFile("C:\\Certs\\root.pem");
        s.SetCertFile("C:\\Certs\\cert.pem");
        s.SetKeyFile("C:\\Certs\\key.pem");
        s.SetAuthMode(2);
        s.SetServiceName("RestService");
        // The entry's ID is given twice, to the constructor and as the table key, and the two must
        // agree. DatabaseID is a separate number: entry 2 below has database 7, so mixing them up
        // would be noticed.
        auto main = std::make_unique<TDbConnectionSettings>(1, "Main");
        main->SetDatabaseID(1);
        main->SetUserName("rest_user");
        main->SetPassword("S3cret!");
        c.ConfigList().Add(1, std::move(main));
        auto archive = std::make_unique<TDbConnectionSettings>(2, "Archive");
        archive->SetDatabaseID(7);
        archive->SetUserName("archive");
        archive->SetPassword("archive");
        archive->SetClientMode(TClientMode::etWebPortal);
        c.ConfigList().Add(2, std::move(archive));
    }

    // googletest builds a new fixture object for each test, so file names can be reused between
    // tests without one seeing another's files.
    TempFolder folder;
};

// Compares the whole file byte for byte, so element order, indentation, the number form of
// booleans and enums, and the final line break are all part of the format.
TEST_F(SaveConfig, WritesTheDocumentLayout) {
    TRestServerConfiguration c;
    fillExample(c);
    const std::string path = (folder / "out.xml").string();
    EXPECT_TRUE(c.SaveConfig(path));
    // The example never sets a version, so it starts at 0 and the save itself raises it to 3.
    EXPECT_EQ(c.Version(), 3);
    // The encrypted texts can be spliced in unchanged because these values are short. A value long
    // enough to wrap would bring carriage returns, which the file holds as &#13;, and a plain
    // splice would no longer match.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<RestServerConfiguration Version=\"3\">\n"
                                 "  <ConnectionSettings>\n"
                                 "    <host>SRV01</host>\n"
                                 "    <PortNo>8888</PortNo>\n"
                                 "    <UseSSL>1</UseSSL>\n"
                                 "    <commandPort>5100</commandPort>\n"
                                 "    <filePort>5101</filePort>\n"
                                 "    <SSLKeyPassword>" +
                                 EncryptConfigValue("KeyPass-2024") +
                                 "</SSLKeyPassword>\n"
                                 "    <SysLogFile>C:\\Logs\\rest.log</SysLogFile>\n"
                                 "    <EventLogLevel>1</EventLogLevel>\n"
                                 "    <RootCertFile>C:\\Certs\\root.pem</RootCertFile>\n"
                                 "    <CertFile>C:\\Certs\\cert.pem</CertFile>\n"
                                 "    <KeyFile>C:\\Certs\\key.pem</KeyFile>\n"
                                 "    <PortalUrl></PortalUrl>\n"
                                 "    <AuthMode>2</AuthMode>\n"
                                 "    <ServiceName>RestService</ServiceName>\n"
                                 "  </ConnectionSettings>\n"
                                 "  <DbConnections>\n"
                                 "    <DbConnectionSettings ID=\"1\" name=\"Main\">\n"
                                 "      <DatabaseID>1</DatabaseID>\n"
                                 "      <username>" +
                                 EncryptConfigValue("rest_user") +
                                 "</username>\n"
                                 "      <password>" +
                                 EncryptConfigValue("S3cret!") +
                                 "</password>\n"
                                 "      <clientMode>0</clientMode>\n"
                                 "    </DbConnectionSettings>\n"
                                 "    <DbConnectionSettings ID=\"2\" name=\"Archive\">\n"
                                 "      <DatabaseID>7</DatabaseID>\n"
                                 "      <username>" +
                                 EncryptConfigValue("archive") +
                                 "</username>\n"
                                 "      <password>" +
                                 EncryptConfigValue("archive") +
                                 "</password>\n"
                                 "      <clientMode>1</clientMode>\n"
                                 "    </DbConnectionSettings>\n"
                                 "  </DbConnections>\n"
                                 "</RestServerConfiguration>\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// A model nobody has filled must still give a complete document, with zeros and empty elements in
// place of missing ones.
TEST_F(SaveConfig, EmptyConfigurationHasAllElementsAndAnEmptyList) {
    TRestServerConfiguration c;
    const std::string path = (folder / "empty.xml").string();
    c.SaveConfig(path);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("    <host></host>\n    <PortNo>0</PortNo>\n    <UseSSL>0</UseSSL>\n"),
              std::string::npos);
    // The unset key password goes through encryption like a set one; it is not written as a bare
    // empty element the way the host is.
    EXPECT_NE(text.find("<SSLKeyPassword>" + EncryptConfigValue("") + "</SSLKeyPassword>"),
              std::string::npos);
    // With no entries the list is an opening and a closing tag on one line, without the line break
    // and indentation that children would bring.
    EXPECT_NE(text.find("    <ServiceName></ServiceName>\n  </ConnectionSettings>\n"
                        "  <DbConnections></DbConnections>\n</RestServerConfiguration>\n"),
              std::string::npos);
}

TEST_F(SaveConfig, SameModelSavesToIdenticalBytesAndReadsBack) {
    TRestServerConfiguration c;
    fillExample(c);
    // Long values wrap their encrypted text over several lines; odd characters need escaping.
    c.GetDbSettings(2).SetPassword(std::string(70, 'p') + " <&> \"q\" Юя");
    // XML readers turn a literal carriage return and line feed into a single line feed, so this
    // value survives only if the carriage return is written as a character reference. The outer
    // blanks check that nothing trims the text.
    c.ServerConnectionSettings().SetServiceName(" a\r\nb\t<&>\" ");
    // Text made of blanks alone is easily dropped by an XML reader as mere layout between tags, so
    // it gets a check of its own.
    c.ServerConnectionSettings().SetHost(" ");
    // The name is stored in an attribute, where XML readers replace literal tabs and line breaks
    // by blanks. It therefore needs stricter escaping than element text, and the quote has to be
    // escaped as well.
    c.ConfigList().Add(5,
                       std::make_unique<TDbConnectionSettings>(5, "quote \" amp & lt < cr \r lf \n tab \t"));
    const std::string first = (folder / "a.xml").string(), second = (folder / "b.xml").string();
    c.SaveConfig(first);
    c.SaveConfig(second);
    EXPECT_EQ(ReadFile(first), ReadFile(second));

    TRestServerConfiguration back;
    // The result is false although the checks below find every value loaded, so it must not be
    // read as a success flag.
    EXPECT_FALSE(back.LoadConfiguration(first));
    EXPECT_EQ(back.Version(), 3);
    // Keys come in the table's slot order, which reading a file back does not preserve for all
    // sets of IDs. It does for 1, 2 and 5.
    EXPECT_EQ(back.ConfigList().Keys(), c.ConfigList().Keys());
    EXPECT_EQ(back.GetDbSettings(2).Password(), c.GetDbSettings(2).Password());
    EXPECT_EQ(back.GetDbSettings(5).Name(), c.GetDbSettings(5).Name());
    EXPECT_EQ(back.GetDbSettings(2).ClientMode(), TClientMode::etWebPortal);
    EXPECT_EQ(back.ServerConnectionSettings().ServiceName(), c.ServerConnectionSettings().ServiceName());
    EXPECT_EQ(back.ServerConnectionSettings().Host(), " ");
    EXPECT_EQ(back.ServerConnectionSettings().SSLKeyPassword(), "KeyPass-2024");
}

// Encrypted values can be read only from version 3 on, so a lower number must not stay in a saved
// file. A higher one is kept: 7 stays 7, while 1 and -4 both become 3.
TEST_F(SaveConfig, VersionIsRaisedToThreeOnlyWhenLower) {
    for (const auto& [before, after] : {std::pair{0, 3}, {1, 3}, {-4, 3}, {3, 3}, {7, 7}}) {
        TRestServerConfiguration c;
        c.SetVersion(before);
        const std::string path = (folder / "v.xml").string();
        c.SaveConfig(path);
        EXPECT_EQ(c.Version(), after);
        EXPECT_NE(ReadFile(path).find("<RestServerConfiguration Version=\"" + std::to_string(after) + "\">"),
                  std::string::npos);
    }
    // The raised version stays when writing fails.
    TRestServerConfiguration c;
    // The parent folder does not exist and the save does not create it, so the error comes from
    // the writing step, after the version was raised. A refused value fails earlier and leaves the
    // version as it was.
    c.SetVersion(1);
    EXPECT_THROW(c.SaveConfig((folder / "missing" / "v.xml").string()), EInOutError);
    EXPECT_EQ(c.Version(), 3);
}

// The field selects which setter receives the bad value; the message is the complete error text
// expected for it.
struct UnstorableCase {
    const char* field;
    std::string message;
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter, so a
// failure names the field instead of dumping the bytes of the struct.
void PrintTo(const UnstorableCase& c, std::ostream* os) {
    *os << c.field;
}

// SaveConfig already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UnstorableValue : public SaveConfig, public ::testing::WithParamInterface<UnstorableCase> {};

TEST_P(UnstorableValue, IsRefusedBeforeAnythingIsWritten) {
    TRestServerConfiguration c;
    fillExample(c);
    // The entry is added in every case, also when the key password is the bad value, so the ssl
    // case shows that an error in the server settings carries no entry ID.
    auto entry = std::make_unique<TDbConnectionSettings>(4, "four");
    const std::string field = GetParam().field;
    const std::string value = "пароль-€-日本"; // the euro sign fits windows-1251, the rest of it doesn't
    if (field == "ssl") {
        c.ServerConnectionSettings().SetSSLKeyPassword(value);
    } else if (field == "user") {
        entry->SetUserName(value);
    } else {
        entry->SetPassword(value);
    }
    c.ConfigList().Add(4, std::move(entry));
    // A version below 3 makes the order visible: had the save raised it before checking the
    // values, the last check of this test would find 3 instead of 1.
    c.SetVersion(1);
    const auto path = folder / "kept.xml";
    WriteFile(path, "old bytes");
    const std::string error = test::ErrorOf<Exception>([&] { c.SaveConfig(path.string()); });
    EXPECT_EQ(error, GetParam().message);
    // The message names the field and the entry but must not repeat the characters of a password
    // or user name, since messages end up in places where the value has no business.
    EXPECT_EQ(error.find("日本"), std::string::npos);
    try {
        // Builds the same text without a path, so the refusal belongs to producing the document
        // and not to writing it. The exception carries the parts of the message as separate
        // values.
        c.ConfigFileText();
        ADD_FAILURE() << "no error";
    } catch (const EUnstorableValue& e) { // what the editor names the value by
        EXPECT_EQ(e.Field(), field == "ssl" ? "sslKeyPassword" : field == "user" ? "userName" : "password");
        EXPECT_EQ(e.EntryId(), field == "ssl" ? std::nullopt : std::optional(4));
        EXPECT_EQ(e.Reason(), TUnstorableReason::CodePage);
        EXPECT_EQ(e.CodePage(), "windows-1251");
    }
    EXPECT_EQ(ReadFile(path), "old bytes");
    // A backup appears when a save replaces an existing file, so its absence shows that the
    // replacement never began.
    EXPECT_FALSE(std::filesystem::exists(folder / "kept.xml.bak"));
    EXPECT_EQ(c.Version(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UnstorableValue,
    ::testing::Values(UnstorableCase{"ssl",
                                     "Cannot save the SSL key password: it contains characters that the "
                                     "code page windows-1251 cannot store"},
                      UnstorableCase{"user", "Cannot save the user name of the entry with ID=4: it contains "
                                             "characters that the code page windows-1251 cannot store"},
                      UnstorableCase{"password",
                                     "Cannot save the password of the entry with ID=4: it contains "
                                     "characters that the code page windows-1251 cannot store"}));

// The value is a plain C string, which can carry bytes that are not valid UTF-8 but ends at the
// first zero byte, so that character cannot be a case here.
struct UnwritableCase {
    const char* field;
    const char* value;
    std::string message;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.field;
}

class UnwritableClearValue : public SaveConfig, public ::testing::WithParamInterface<UnwritableCase> {};

// The reader refuses such a file, so writing one would lock the administrator out of it.
TEST_P(UnwritableClearValue, IsRefusedBeforeAnythingIsWritten) {
    TRestServerConfiguration c;
    fillExample(c);
    const std::string field = GetParam().field;
    if (field == "host") {
        c.ServerConnectionSettings().SetHost(GetParam().value);
    } else if (field == "service") {
        c.ServerConnectionSettings().SetServiceName(GetParam().value);
    } else {
        // Here the bad value is the entry's name, which the constructor accepts without complaint;
        // the check happens only when the document is built.
        c.ConfigList().Add(4, std::make_unique<TDbConnectionSettings>(4, GetParam().value));
    }
    const auto path = folder / "kept.xml";
    WriteFile(path, "old bytes");
    EXPECT_EQ(test::ErrorOf<EEncodingError>([&] { c.SaveConfig(path.string()); }), GetParam().message);
    try {
        c.ConfigFileText();
        ADD_FAILURE() << "no error";
    } catch (const EUnstorableValue& e) {
        EXPECT_EQ(e.Field(), field == "host" ? "host" : field == "service" ? "serviceName" : "name");
        EXPECT_EQ(e.EntryId(), field == "name" ? std::optional(4) : std::nullopt);
        // The clear fields fail because of XML, not because of a code page: the same Cyrillic or
        // Japanese text that a password refuses is no reason to refuse a host.
        EXPECT_EQ(e.Reason(), TUnstorableReason::Xml);
    }
    EXPECT_EQ(ReadFile(path), "old bytes");
    EXPECT_FALSE(std::filesystem::exists(folder / "kept.xml.bak"));
}

// The first literal is split because a hex escape takes all hex digits that follow, so "\x01b"
// would be one character. XML 1.0 allows a tab but not 0x1F. In the last case 0xC3 opens a
// two-byte UTF-8 sequence and "(" cannot continue it, so the text is malformed rather than
// forbidden.
INSTANTIATE_TEST_SUITE_P(
    Fields, UnwritableClearValue,
    ::testing::Values(
        UnwritableCase{"host",
                       "a\x01"
                       "b",
                       "Cannot save the host: it contains characters that an XML file cannot hold"},
        UnwritableCase{"service", "tab\tis fine, \x1F is not",
                       "Cannot save the service name: it contains characters that an XML file cannot hold"},
        UnwritableCase{"name", "\xC3(",
                       "Cannot save the name of the entry with ID=4: it contains characters that an XML file "
                       "cannot hold"}));

// Follows one file through two saves. After the first, .bak holds the original; after the second,
// .bak holds the first save and the original has moved on to .bak.1.
TEST_F(SaveConfig, EverySaveKeepsTheFileItReplacesAsBackup) {
    const auto path = folder / "RestServerConfig.xml";
    const auto backup = folder / "RestServerConfig.xml.bak";
    WriteFile(path, "<original/>");
    // The mode is set explicitly so that the checks below show it being carried over to the new
    // file and the backup, rather than a default that happens to match.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    TRestServerConfiguration c;
    fillExample(c);
    c.SaveConfig(path.string());
    EXPECT_EQ(ReadFile(backup), "<original/>");
    EXPECT_EQ(std::filesystem::status(backup).permissions(), std::filesystem::status(path).permissions());
#ifndef _WIN32 // Windows has no mode bits: its security descriptor is kept (tests/platform)
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
#endif
    const std::string firstSaved = ReadFile(path);

    // A second save of the same run rotates too: the backups hold each state in turn.
    c.ServerConnectionSettings().SetHost("changed");
    c.SaveConfig(path.string());
    EXPECT_EQ(ReadFile(backup), firstSaved);
    EXPECT_EQ(ReadFile(folder / "RestServerConfig.xml.bak.1"), "<original/>");
    EXPECT_NE(ReadFile(path), firstSaved);

    // A file this run created has no earlier state to keep at its first save.
    const auto fresh = folder / "fresh.xml";
    // Nothing exists at this path yet, so there is nothing to rotate and no empty backup may
    // appear.
    c.SaveConfig(fresh.string());
    EXPECT_FALSE(std::filesystem::exists(folder / "fresh.xml.bak"));
}

// An empty error text is what marks a case as succeeding, because the expected clear text may
// itself be empty.
struct DecodeCase {
    std::int32_t version;
    std::string stored;
    std::string clear; // empty with a message: fails
    std::string error;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << "version " << c.version;
}

class DecodeByVersion : public SaveConfig, public ::testing::WithParamInterface<DecodeCase> {};

// The version alone selects the decoding; the stored text is not inspected to guess its kind. The
// two ways fail with different messages, which tells them apart in the failing cases.
TEST_P(DecodeByVersion, ChoosesDecryptionOrLegacyDecoding) {
    const DecodeCase& c = GetParam();
    if (c.error.empty()) {
        EXPECT_EQ(DecodeConfigValue(c.version, c.stored), c.clear);
    } else {
        EXPECT_EQ(test::ErrorOf<Exception>([&] { DecodeConfigValue(c.version, c.stored); }), c.error);
    }
}

// The border lies between 2 and 3. Version 7 still decrypts, and 0 and -4 take the legacy way like
// 2, so the comparison is a signed "lower than 3" and not a match on known versions.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeByVersion,
    ::testing::Values(DecodeCase{3, "", "", "TEncryptTools.DecryptString: invalid encrypted value"},
                      DecodeCase{7, "", "", "TEncryptTools.DecryptString: invalid encrypted value"},
                      DecodeCase{2, "", "", ""}, DecodeCase{0, "", "", ""}, DecodeCase{-4, "", "", ""},
                      DecodeCase{1, "x", "", "Unable to decode string!"},
                      // A legacy text read as encrypted text fails the salt check.
                      DecodeCase{3, "\xD1\x8F\xD1\x8D", "",
                                 "TEncryptTools.DecryptString: invalid encrypted value"},
                      DecodeCase{2, "\xD1\x8F\xD1\x8D", "", ""}));

// A loaded file saved again writes each protected value as a fresh encryption of its value does,
// whatever layout its stored text had, whether the value was edited or not, and under the keys
// installed at the save.
TEST_F(SaveConfig, LoadedValuesAreWrittenAsAFreshEncryption) {
    TRestServerConfiguration example;
    fillExample(example);
    example.GetDbSettings(2).SetPassword(std::string(70, 'p')); // several Base64 lines
    const std::string fresh = (folder / "fresh.xml").string();
    example.SaveConfig(fresh);
    const std::string freshText = ReadFile(fresh);

    // The same values stored in layouts that decrypt as well: blanks around them, other breaks.
    std::string relaidText = freshText;
    // Texts as the file holds them: a carriage return as a character reference.
    const auto inFile = [](std::string text) {
        // The search resumes where the replacement starts; that text holds no carriage return, so
        // each one is replaced once and the loop ends.
        for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
            text.replace(at, 1, "&#13;");
        }
        return text;
    };
    // The callers include the enclosing ">" and "<" so that a whole element text is matched and
    // not part of a longer one. ASSERT_NE leaves only this lambda, which is why it returns
    // nothing; the test itself goes on and records the failure.
    const auto relay = [&](const std::string& from, const std::string& to) {
        const std::size_t at = relaidText.find(inFile(from));
        ASSERT_NE(at, std::string::npos) << from;
        relaidText.replace(at, inFile(from).size(), inFile(to));
    };
    const std::string longPassword = EncryptConfigValue(std::string(70, 'p'));
    // Guards the edit below: without a line break the find would give npos and the erase would
    // throw instead of reporting a clear failure.
    ASSERT_NE(longPassword.find("\r\n"), std::string::npos);
    std::string longPasswordBrokenElsewhere = longPassword;
    // Moves a break instead of adding one: the first is taken out and a lone line feed goes in
    // after four characters, the size of one Base64 group. The characters that carry data stay the
    // same and in the same order.
    longPasswordBrokenElsewhere.erase(longPasswordBrokenElsewhere.find("\r\n"), 2);
    longPasswordBrokenElsewhere.insert(4, "\n");
    relay(">" + EncryptConfigValue("S3cret!") + "<", ">\n  " + EncryptConfigValue("S3cret!") + " <");
    relay(">" + longPassword + "<", ">" + longPasswordBrokenElsewhere + "<");
    relay(">" + EncryptConfigValue("KeyPass-2024") + "<", "> " + EncryptConfigValue("KeyPass-2024") + "<");
    const std::string relaid = (folder / "relaid.xml").string();
    WriteFile(relaid, relaidText);

    // The edits are plain function pointers, which works because none of the lambdas captures
    // anything. Each edit is applied to two models, so it must depend on nothing but its argument.
    struct Case {
        std::string label;
        std::string file;
        void (*edit)(TRestServerConfiguration&);
    };
    const Case cases[] = {
        {"unedited", fresh, [](TRestServerConfiguration&) {}},
        {"unedited, other layouts", relaid, [](TRestServerConfiguration&) {}},
        {"other fields edited", relaid,
         [](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetPort(9999); }},
        {"values edited", relaid,
         [](TRestServerConfiguration& c) {
             c.GetDbSettings(1).SetPassword("S3cret!2");
             c.GetDbSettings(2).SetUserName("archive2");
             c.ServerConnectionSettings().SetSSLKeyPassword("KeyPass-2025");
         }},
        {"values set to what they were", fresh,
         [](TRestServerConfiguration& c) {
             c.GetDbSettings(1).SetPassword("S3cret!");
             c.ServerConnectionSettings().SetSSLKeyPassword("KeyPass-2024");
         }},
    };
    for (const Case& k : cases) {
        for (const bool otherKeys : {false, true}) {
            SCOPED_TRACE(k.label + (otherKeys ? ", saved under other keys" : ""));
            // The round before may have left the other keys installed, and the files were
            // encrypted under the test keys, so these must be back before loading.
            test::InstallTestKeys();
            TRestServerConfiguration loaded;
            loaded.LoadConfiguration(k.file);
            k.edit(loaded);
            // The same model with every value set anew, which a save encrypts afresh.
            TRestServerConfiguration expected;
            // Loads the fresh file even when the case uses the relaid one, so the expectation
            // never depends on the odd layout.
            expected.LoadConfiguration(fresh);
            k.edit(expected);
            auto& server = expected.ServerConnectionSettings();
            // Each setter gets a string of its own, so the assignment does not depend on whether
            // the getter returns a reference into the same settings.
            server.SetSSLKeyPassword(std::string(server.SSLKeyPassword()));
            for (const std::int32_t id : {1, 2}) {
                TDbConnectionSettings& e = expected.GetDbSettings(id);
                e.SetUserName(std::string(e.UserName()));
                e.SetPassword(std::string(e.Password()));
            }
            // The keys change after both models are loaded and before either is saved. Loading
            // thus decrypts under the old keys, and a save that reused the stored text would
            // differ from one that encrypts under the new keys.
            if (otherKeys) {
                InstallKeys(LoadKeyFile(folder.writePrivate("other.conf", test::OtherTestKeysText())));
            }
            const std::string saved = (folder / "saved.xml").string();
            loaded.SaveConfig(saved);
            const std::string again = (folder / "expected.xml").string();
            expected.SaveConfig(again);
            EXPECT_EQ(ReadFile(saved), ReadFile(again));
            // With no edit and the same keys the relaid file must also come out as the fresh text,
            // so a save evens out the layout. The label selects this check, so renaming an
            // "unedited" case would drop it.
            if (k.label.starts_with("unedited") && !otherKeys) {
                EXPECT_EQ(ReadFile(saved), freshText);
            }
        }
    }
    test::InstallTestKeys();
}

// The same stored text is readable or not depending on the version beside it: 3 and 9 decrypt it,
// while 2 sends it to the legacy decoding, which refuses it.
TEST_F(SaveConfig, EncryptedValuesDecodeFromVersionThree) {
    const std::string stored = EncryptConfigValue("secret");
    EXPECT_EQ(DecodeConfigValue(3, stored), "secret");
    EXPECT_EQ(DecodeConfigValue(9, stored), "secret");
    EXPECT_THROW(DecodeConfigValue(2, stored), Exception);
}

} // namespace
} // namespace velto
