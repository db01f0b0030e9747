/*
 * Loads small configuration XML files into a TRestServerConfiguration and checks what is taken
 * over, kept, corrected or refused. Most suites are tables: each row gives a piece of XML and the
 * expected outcome, and one test body writes the file to a temporary folder, loads it and
 * compares. Where a load could leave old data behind, the configuration is first filled with
 * preset settings or a leftover entry, so the result also shows what the load cleared or left
 * alone. The key state set by InstallTestKeys and InstallKeyFailure lives outside the
 * configuration, so a test that installs a key failure puts the test keys back before it ends.
 */
#include "config/model/ConfigurationData.h"
#include "config/model/ValueLocation.h"
#include "config/xml/XmlParseError.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"
#include "support/ErrorOf.h"
#ifndef _WIN32
#include "support/SocketFile.h"
#endif
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <sstream>

namespace velto {
namespace {

using test::TempFolder;
using test::WriteFile;

// The version argument is pasted straight after the element name, so it must bring its own leading
// space, as in " Version=\"2\"". An empty argument gives a root without the attribute, which loads
// as version 1. Nothing is escaped, which lets the cases place malformed text in the body. The
// root ends with a line break, so text that a case appends stands on the next line.
std::string rootFile(const std::string& version, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RestServerConfiguration" + version + ">" + body +
           "</RestServerConfiguration>\n";
}

// Every server setting, so that a case shows what it changed and what it kept.
std::string serverSummary(const TRestServerConnectionSettings& s) {
    std::ostringstream out;
    // The expected strings in the server table are compared with this text as a whole, so a
    // changed label, order or space here breaks every row. Flags print as 0 or 1, because the
    // stream is not switched to boolalpha.
    out << "host=" << s.Host() << " port=" << s.Port() << " ssl=" << s.UseSSL() << " cmd=" << s.CommandPort()
        << " file=" << s.FilePort() << " key=" << s.SSLKeyPassword() << " log=" << s.SysLogFile()
        << " level=" << s.EventLogLevel() << " root=" << s.RootCertFile() << " cert=" << s.CertFile()
        << " keyfile=" << s.KeyFile() << " portal=" << s.PortalUrl() << " auth=" << s.AuthMode()
        << " service=" << s.ServiceName();
    return out.str();
}

// Puts the entries one after another with no separator, in the order the collection yields them,
// so a single string checks the number, the order and the content of the entries. An empty
// collection gives an empty string.
std::string entriesSummary(const TRestServerConfiguration& c) {
    std::ostringstream out;
    for (const TDbConnectionSettings& e : c.DbSettingsCollection()) {
        // The name is printed without quotes. An entry with ID 2 and an empty name therefore shows
        // two blanks in a row, "[2  db=7", and that is intended in the expected text.
        out << "[" << e.Id() << " " << e.Name() << " db=" << e.DatabaseID() << " user=" << e.UserName()
            << " pass=" << e.Password() << " mode=" << static_cast<int>(e.ClientMode())
            << " v=" << e.Version() << "]";
    }
    return out.str();
}

// Values that differ from every default, to show which ones a load keeps.
void presetServer(TRestServerConnectionSettings& s) {
    // These values also differ from what unreadable text turns into: 8888 for the port, 0 for the
    // other numbers and false for the SSL flag. A row can thus tell "not read" (port=1, ssl=1)
    // from "read but not understood" (port=8888, ssl=0).
    s.SetHost("earlier");
    s.SetPort(1);
    s.SetUseSSL(true);
    s.SetCommandPort(2);
    s.SetFilePort(3);
    s.SetSSLKeyPassword("k");
    s.SetSysLogFile("l");
    s.SetEventLogLevel(4);
    s.SetRootCertFile("r");
    s.SetCertFile("c");
    s.SetKeyFile("f");
    s.SetPortalUrl("u");
    s.SetAuthMode(5);
    s.SetServiceName("s");
}

// This has to stay equal to what serverSummary gives right after presetServer, so a change in
// either function needs one here. The row that expects nothing to change holds a pointer into this
// string, which stays valid because the string is constant and has static lifetime.
const std::string kPreset =
    "host=earlier port=1 ssl=1 cmd=2 file=3 key=k log=l level=4 root=r cert=c keyfile=f "
    "portal=u auth=5 service=s";

// One row of the server table. The text of all the settings is compared, not just those the row's
// XML names, so a row also fails when a load touches a setting it should have left alone.
struct ServerCase {
    // The label becomes part of the test's name through NameFromLabel. GoogleTest requires the
    // names within a suite to be unique, so two labels must not lead to the same name.
    const char* label;
    // Holds the root's children and not those of the connection settings, so that rows can leave
    // that element out, repeat it or write its name in another case.
    const char* body; // children of the root
    const char* expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct. Without it, a failing row would be reported as a dump of raw
// bytes.
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.label;
}

// The fixture holds nothing, as all state is built inside the test body. Each row therefore starts
// with a new configuration and doesn't depend on the order in which the rows run.
class ServerSettingsReading : public ::testing::TestWithParam<ServerCase> {};

// Two passes go over the connection settings. The first takes host, port, SSL flag, command port,
// file port, key password, log file and log level, and stops after eight such elements, repeats
// included. With host given twice, the log file is the eighth and the log level behind it stays at
// 4. The second takes the certificate files, key file, portal, authentication mode and service
// name at any position, without counting. Within a pass, the last of several equal elements wins.
TEST_P(ServerSettingsReading, ReadsCountedAndSecondPassElements) {
    TempFolder folder;
    WriteFile(folder / "c.xml", rootFile("", GetParam().body));
    TRestServerConfiguration configuration;
    // The presets must be in place before the load, because a load overwrites just the settings it
    // finds in the file and leaves the rest as they were.
    presetServer(configuration.ServerConnectionSettings());
    // No row here counts as a change, not even the one whose port "abc" becomes 8888. The return
    // value doesn't tell that a server setting was replaced by its default.
    EXPECT_FALSE(configuration.LoadConfiguration((folder / "c.xml").string()));
    EXPECT_EQ(serverSummary(configuration.ServerConnectionSettings()), GetParam().expected);
}

// Files of version 1 (no "Version"): empty protected elements read as empty values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerSettingsReading,
    ::testing::Values(
        ServerCase{"no connection settings keeps everything", "<DbConnections/>", kPreset.c_str()},
        ServerCase{
            "eighth counted element ends the first pass",
            "<ConnectionSettings><host>a</host><host>b</host><PortNo>10</PortNo><UseSSL>0</UseSSL>"
            "<commandPort>11</commandPort><filePort>12</filePort><SSLKeyPassword/>"
            "<SysLogFile>x.log</SysLogFile><EventLogLevel>2</EventLogLevel></ConnectionSettings>",
            "host=b port=10 ssl=0 cmd=11 file=12 key= log=x.log level=4 root=r cert=c keyfile=f portal=u "
            "auth=5 service=s"},
        ServerCase{
            "elements after the eighth are never examined",
            "<ConnectionSettings><host>1</host><host>2</host><host>3</host><host>4</host><host>5</host>"
            "<host>6</host><host>7</host><host>8</host><PortNo><bad/></PortNo>"
            "<ServiceName>svc</ServiceName></ConnectionSettings>",
            "host=8 port=1 ssl=1 cmd=2 file=3 key=k log=l level=4 root=r cert=c keyfile=f portal=u auth=5 "
            "service=svc"},
        ServerCase{"second pass reads anywhere and uncounted",
                   "<ConnectionSettings><RootCertFile>root.pem</RootCertFile><AuthMode>1</AuthMode>"
                   "<host>h</host><AuthMode>abc</AuthMode><CertFile/><KeyFile>k.pem</KeyFile>"
                   "<PortalUrl>http://p</PortalUrl></ConnectionSettings>",
                   "host=h port=1 ssl=1 cmd=2 file=3 key=k log=l level=4 root=root.pem cert= keyfile=k.pem "
                   "portal=http://p auth=0 service=s"},
        ServerCase{"skipped elements are not counted",
                   "<ConnectionSettings><RootCertFile>root.pem</RootCertFile><Other/><host>h</host>"
                   "<PortNo>10</PortNo><UseSSL>0</UseSSL><commandPort>11</commandPort><filePort>12</filePort>"
                   "<SSLKeyPassword/><SysLogFile>x.log</SysLogFile><EventLogLevel>2</EventLogLevel>"
                   "</ConnectionSettings>",
                   "host=h port=10 ssl=0 cmd=11 file=12 key= log=x.log level=2 root=root.pem cert=c "
                   "keyfile=f portal=u auth=5 service=s"},
        ServerCase{"processing instructions are not elements",
                   "<ConnectionSettings><?host pi?><?host?><?PortNo 5?><?UseSSL?><?commandPort?><?filePort?>"
                   "<?SysLogFile?><?EventLogLevel?><?RootCertFile x?><host>h</host>"
                   "<EventLogLevel>6</EventLogLevel></ConnectionSettings>",
                   "host=h port=1 ssl=1 cmd=2 file=3 key=k log=l level=6 root=r cert=c keyfile=f portal=u "
                   "auth=5 service=s"},
        ServerCase{
            "names are exact inside, any case outside",
            "<connectionsettings><Host>H</Host><PORTNO>5</PORTNO><host>low</host></connectionsettings>",
            "host=low port=1 ssl=1 cmd=2 file=3 key=k log=l level=4 root=r cert=c keyfile=f portal=u "
            "auth=5 service=s"},
        ServerCase{
            "a second connection settings overwrites",
            "<ConnectionSettings><host>one</host><PortNo>7</PortNo></ConnectionSettings>"
            "<Other><host>ignored</host></Other><CONNECTIONSETTINGS><host>two</host></CONNECTIONSETTINGS>",
            "host=two port=7 ssl=1 cmd=2 file=3 key=k log=l level=4 root=r cert=c keyfile=f portal=u auth=5 "
            "service=s"},
        ServerCase{
            "unreadable numbers take their defaults",
            "<ConnectionSettings><PortNo>abc</PortNo><UseSSL>yes</UseSSL><commandPort>1.5</commandPort>"
            "<filePort></filePort><EventLogLevel>9x</EventLogLevel></ConnectionSettings>",
            "host=earlier port=8888 ssl=0 cmd=0 file=0 key=k log=l level=0 root=r cert=c keyfile=f portal=u "
            "auth=5 service=s"},
        ServerCase{"empty port gives 8888", "<ConnectionSettings><PortNo/></ConnectionSettings>",
                   "host=earlier port=8888 ssl=1 cmd=2 file=3 key=k log=l level=4 root=r cert=c keyfile=f "
                   "portal=u auth=5 service=s"},
        ServerCase{"integer and flag notations",
                   "<ConnectionSettings><PortNo>0x1F</PortNo><commandPort>$10</commandPort>"
                   "<filePort> 42</filePort><EventLogLevel>42 </EventLogLevel><UseSSL>TRUE</UseSSL>"
                   "</ConnectionSettings>",
                   "host=earlier port=31 ssl=1 cmd=16 file=42 key=k log=l level=0 root=r cert=c keyfile=f "
                   "portal=u auth=5 service=s"},
        ServerCase{
            "blank text, CDATA and escapes are kept",
            "<ConnectionSettings><host> </host><SysLogFile><![CDATA[C:\\a<b>]]></SysLogFile>"
            "<ServiceName>a &amp; b</ServiceName><UseSSL>\n  0\n</UseSSL></ConnectionSettings>",
            "host=  port=1 ssl=0 cmd=2 file=3 key=k log=C:\\a<b> level=4 root=r cert=c keyfile=f portal=u "
            "auth=5 service=a & b"}),
    test::NameFromLabel());

// One row of the entry table: the XML inside the list, the entries expected from it, and whether
// the load should say that it changed something.
struct EntryCase {
    const char* label;
    const char* body; // children of "DbConnections"
    const char* expected;
    // True when a client mode was a readable number outside the accepted range and was therefore
    // replaced. Text that is no number at all also ends up as mode 0 but leaves this false.
    bool changed;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class EntryReading : public ::testing::TestWithParam<EntryCase> {};

// An entry is read much like the server settings, but its counted pass ends after three elements.
// With username, username, password and then DatabaseID, the database ID comes fourth and stays 0.
// A clientMode is read at any position without being counted, and unknown elements and processing
// instructions don't count either.
TEST_P(EntryReading, BuildsEntriesInEntryOrder) {
    TempFolder folder;
    // Version 2 matters for the rows with an empty username or password: in such a file these read
    // as empty values. In a file of version 7 an empty username is treated as encrypted text and
    // fails, as the UnreadableValue table shows.
    WriteFile(folder / "c.xml", rootFile(" Version=\"2\"", std::string("<DbConnections>") + GetParam().body +
                                                               "</DbConnections>"));
    TRestServerConfiguration configuration;
    // Stands for an entry left from an earlier load. No row expects it in its result, so each row
    // also checks that the load empties the list before it fills it. The list takes ownership of
    // the object, and the ID is passed both as the key and to the entry itself.
    configuration.ConfigList().Add(100, std::make_unique<TDbConnectionSettings>(100, "old"));
    EXPECT_EQ(configuration.LoadConfiguration((folder / "c.xml").string()), GetParam().changed);
    EXPECT_EQ(entriesSummary(configuration), GetParam().expected);
}

// In the mode rows, 3 is out of range, so the entry gets 0 and the load reports a change. With -1
// followed by 1 the final mode is a valid 1, yet the change is still reported. IDs follow the same
// integer rule as the ports, so " 7" gives 7 and "$A" gives 10. The entries keep the order of the
// file, which is why ID 5 is listed before ID 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryReading,
    ::testing::Values(
        EntryCase{"empty list", "\n  \n", "", false},
        EntryCase{"third counted element ends the pass",
                  "<E ID=\"1\" name=\"a\"><username/><username/><password/><DatabaseID>5</DatabaseID></E>",
                  "[1 a db=0 user= pass= mode=0 v=2]", false},
        EntryCase{"skipped elements are not counted",
                  "<E ID=\"1\" name=\"a\"><clientMode>1</clientMode><Other/><username/><password/>"
                  "<DatabaseID>5</DatabaseID></E>",
                  "[1 a db=5 user= pass= mode=1 v=2]", false},
        EntryCase{"processing instructions are not elements",
                  "<E ID=\"1\" name=\"a\"><clientMode>1</clientMode><?clientMode?><?username?><?password?>"
                  "<?DatabaseID?><DatabaseID>5</DatabaseID></E>",
                  "[1 a db=5 user= pass= mode=1 v=2]", false},
        EntryCase{"client mode anywhere, last wins",
                  "<X ID=\"2\" name=\"\"><clientMode>0</clientMode><DatabaseID>7</DatabaseID>"
                  "<clientMode>1</clientMode></X>",
                  "[2  db=7 user= pass= mode=1 v=2]", false},
        EntryCase{"invalid client mode is corrected and reported",
                  "<E ID=\"3\" name=\"n\"><clientMode>3</clientMode></E>",
                  "[3 n db=0 user= pass= mode=0 v=2]", true},
        EntryCase{"negative client mode is reported",
                  "<E ID=\"3\" name=\"n\"><clientMode>-1</clientMode><clientMode>1</clientMode></E>",
                  "[3 n db=0 user= pass= mode=1 v=2]", true},
        EntryCase{"unreadable client mode is silent",
                  "<E ID=\"3\" name=\"n\"><clientMode>abc</clientMode></E>",
                  "[3 n db=0 user= pass= mode=0 v=2]", false},
        EntryCase{"ids use the integer rule", "<E ID=\" 7\" name=\"x\"/><E ID=\"$A\" name=\"y\"/>",
                  "[7 x db=0 user= pass= mode=0 v=2][10 y db=0 user= pass= mode=0 v=2]", false},
        EntryCase{"order follows the slots", "<E ID=\"5\" name=\"a\"/><E ID=\"1\" name=\"b\"/>",
                  "[5 a db=0 user= pass= mode=0 v=2][1 b db=0 user= pass= mode=0 v=2]", false},
        EntryCase{"names are exact inside an entry",
                  "<E ID=\"1\" name=\"a &amp; b\"><databaseid>4</databaseid><ClientMode>1</ClientMode></E>",
                  "[1 a & b db=0 user= pass= mode=0 v=2]", false}),
    test::NameFromLabel());

// One row of the version table. It has no label, so the suite passes no name generator and
// GoogleTest numbers its tests; a failure shows the start tag instead.
struct VersionCase {
    // The whole start tag, together with anything that should stand before it, such as a comment
    // or a processing instruction. It is written without an XML declaration, so these rows also
    // cover files that lack one.
    const char* root;
    std::int32_t version;
    // Just the row with a namespace prefix sets its own end tag, because the end tag must repeat
    // the prefix to match the start tag.
    const char* end = "</RestServerConfiguration>";
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.root;
}

class VersionReading : public ::testing::TestWithParam<VersionCase> {};

// The version is read once from the root and then handed to the server settings and to each entry.
// All three are compared, since the entry in the file carries no version of its own.
TEST_P(VersionReading, SetsVersionOfConfigurationAndServerSettings) {
    TempFolder folder;
    WriteFile(folder / "c.xml", std::string(GetParam().root) +
                                    "<DbConnections><E ID=\"1\" name=\"a\"/>"
                                    "</DbConnections>" +
                                    GetParam().end);
    TRestServerConfiguration configuration;
    // The return value is dropped on purpose, as this test looks at the versions alone and its one
    // entry has no client mode to correct.
    configuration.LoadConfiguration((folder / "c.xml").string());
    EXPECT_EQ(configuration.Version(), GetParam().version);
    EXPECT_EQ(configuration.ServerConnectionSettings().Version(), GetParam().version);
    EXPECT_EQ(configuration.GetDbSettings(1).Version(), GetParam().version);
}

// A missing, empty or unreadable version gives 1, and so does "version" in lower case, because
// attribute names are matched exactly. Numbers that can be read are taken as they are, without a
// lower limit: 0 stays 0 and -4 stays -4. "$10" is hexadecimal and gives 16. The prefixed root
// shows that the root is recognised by its local name.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionReading,
    ::testing::Values(VersionCase{"<RestServerConfiguration>", 1},
                      VersionCase{"<RestServerConfiguration Version=\"abc\">", 1},
                      VersionCase{"<RestServerConfiguration Version=\"\">", 1},
                      VersionCase{"<RestServerConfiguration version=\"5\">", 1},
                      VersionCase{"<RestServerConfiguration Version=\"0\">", 0},
                      VersionCase{"<RestServerConfiguration Version=\"-4\">", -4},
                      VersionCase{"<RestServerConfiguration Version=\"2\">", 2},
                      VersionCase{"<RestServerConfiguration Version=\" 7\">", 7},
                      VersionCase{"<!-- c --><?pi x?><RestServerConfiguration Version=\"3\">", 3},
                      VersionCase{"<x:RestServerConfiguration xmlns:x=\"urn:x\" Version=\"$10\">", 16,
                                  "</x:RestServerConfiguration>"}));

// Failures: kind, message, and what the configuration holds afterwards. Before each load the
// configuration holds entry 100 and host "earlier".
struct BrokenCase {
    const char* label;
    // The complete file and not just the root's children, since many rows need something wrong
    // before, after or in the root itself.
    std::string file;
    // The name that the exception reports through kind(), compared as text. It need not be the
    // name of the C++ class: a parse error is an EXmlParseError but reports "EXmlError".
    const char* kind;
    std::string message;
    // Tells how far the load got. 1 means that it failed before a version was taken from the root,
    // or that the root has none; 4 or 5 means that the root had already been read.
    std::int32_t version;
    const char* entries; // IDs in entry order after the failure
    const char* host;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.label;
}

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

// Joins the IDs with single blanks in the order of the list, so entries 1 and 4 give "1 4" and an
// empty list gives "". The blank goes in front of each ID but the first, which is why the text is
// tested for being empty.
std::string ids(const TRestServerConfiguration& c) {
    std::string out;
    for (std::int32_t id : c.ConfigList().Keys()) {
        out += (out.empty() ? "" : " ") + std::to_string(id);
    }
    return out;
}

// A failed load is not rolled back. The old entries go before the file is parsed, so even an empty
// file leaves the list empty, while the host stays "earlier" until a host element is read. In the
// duplicate row, host "read" and entries 1 and 4 are in place when the second ID 4 is refused, and
// entry 2 behind it is never reached.
TEST_P(BrokenInput, FailsWithKindAndMessageLeavingPartialState) {
    const BrokenCase& c = GetParam();
    TempFolder folder;
    WriteFile(folder / "c.xml", c.file);
    TRestServerConfiguration configuration;
    configuration.ServerConnectionSettings().SetHost("earlier");
    configuration.ConfigList().Add(100, std::make_unique<TDbConnectionSettings>(100, "old"));
    // The expected text joins kind and message with a colon and a blank, as in "EListError:
    // Duplicates not allowed", so one comparison checks both parts.
    EXPECT_EQ(test::ErrorOf<Exception>([&] { configuration.LoadConfiguration((folder / "c.xml").string()); },
                                       test::KindAndMessage),
              std::string(c.kind) + ": " + c.message);
    EXPECT_EQ(configuration.Version(), c.version);
    EXPECT_EQ(ids(configuration), c.entries);
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), c.host);
}

// The same declaration that rootFile writes, for the rows that need an unusual root or something
// in front of it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// An entry joins the list after it has been read in full: when the DatabaseID of entry 2 fails,
// just entry 1 is left. The ID is checked before the name, so ID "abc" without a name is reported
// as a bad ID. A comment between entries is taken for an entry and fails on its missing ID. Faults
// in well-formedness are found before values are taken, so with Version given as both 3 and 4 the
// version stays 1.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenInput,
    ::testing::Values(
        BrokenCase{"tags mismatch", kDecl + "<RestServerConfiguration><a></b></RestServerConfiguration>",
                   "EXmlError", "Start-end tags mismatch", 1, "", "earlier"},
        BrokenCase{"empty file", "", "EXmlError", "No document element found", 1, "", "earlier"},
        BrokenCase{"bad attribute", kDecl + "<RestServerConfiguration Version=3/>", "EXmlError",
                   "Error parsing element attribute", 1, "", "earlier"},
        BrokenCase{"no root", kDecl + "<Other><RestServerConfiguration/></Other>", "EXmlError",
                   "Node \"RestServerConfiguration\" not found", 1, "", "earlier"},
        BrokenCase{"root name in other case", kDecl + "<restserverconfiguration/>", "EXmlError",
                   "Node \"RestServerConfiguration\" not found", 1, "", "earlier"},
        BrokenCase{"child element in a value",
                   rootFile(" Version=\"4\"", "<ConnectionSettings><host>h</host><PortNo><a/></PortNo>"
                                              "</ConnectionSettings>"),
                   "EXmlError", "Element \"PortNo\" does not contain a single text node", 4, "", "h"},
        BrokenCase{
            "comment in a value",
            rootFile("", "<ConnectionSettings><ServiceName><!-- x --></ServiceName></ConnectionSettings>"),
            "EXmlError", "Element \"ServiceName\" does not contain a single text node", 1, "", "earlier"},
        BrokenCase{"text broken by a comment",
                   rootFile("", "<ConnectionSettings><host>a<!-- x -->b</host></ConnectionSettings>"),
                   "EXmlError", "Element \"host\" does not contain a single text node", 1, "", "earlier"},
        BrokenCase{"processing instruction in an entry value",
                   rootFile("", "<DbConnections><E ID=\"1\" name=\"a\"/><E ID=\"2\" name=\"b\"><DatabaseID>"
                                "<?pi?></DatabaseID></E></DbConnections>"),
                   "EXmlError", "Element \"DatabaseID\" does not contain a single text node", 1, "1",
                   "earlier"},
        BrokenCase{"comment among entries",
                   rootFile("", "<DbConnections><E ID=\"1\" name=\"a\"/><!-- gone --></DbConnections>"),
                   "EVariantTypeCastError", "Could not convert variant of type (Null) into type (String)", 1,
                   "1", "earlier"},
        BrokenCase{"entry without ID", rootFile("", "<DbConnections><E name=\"a\"/></DbConnections>"),
                   "EVariantTypeCastError", "Could not convert variant of type (Null) into type (String)", 1,
                   "", "earlier"},
        BrokenCase{"entry without name", rootFile("", "<DbConnections><E ID=\"1\"/></DbConnections>"),
                   "EVariantTypeCastError", "Could not convert variant of type (Null) into type (String)", 1,
                   "", "earlier"},
        BrokenCase{"negative ID",
                   rootFile("", "<DbConnections><Other ID=\"-1\" name=\"a\"/></DbConnections>"),
                   "EArgumentException", "Invalid attribute \"ID\" for element \"DbConnectionSettings\"", 1,
                   "", "earlier"},
        BrokenCase{"ID not a number", rootFile("", "<DbConnections><E ID=\"abc\"/></DbConnections>"),
                   "EArgumentException", "Invalid attribute \"ID\" for element \"DbConnectionSettings\"", 1,
                   "", "earlier"},
        BrokenCase{"duplicate ID keeps the first",
                   rootFile(" Version=\"5\"",
                            "<ConnectionSettings><host>read</host></ConnectionSettings>"
                            "<DbConnections><E ID=\"1\" name=\"a\"/><E ID=\"4\" name=\"b\"/>"
                            "<E ID=\"4\" name=\"c\"/><E ID=\"2\" name=\"d\"/></DbConnections>"),
                   "EListError", "Duplicates not allowed", 5, "1 4", "read"},
        // Not well-formed, though the parser alone would let it through.
        BrokenCase{"undefined entity",
                   rootFile("", "<ConnectionSettings><host>a&foo;</host></ConnectionSettings>"), "EXmlError",
                   "Undefined entity reference in element \"host\"", 1, "", "earlier"},
        BrokenCase{"entity of a DOCTYPE is not expanded",
                   kDecl +
                       "<!DOCTYPE RestServerConfiguration [<!ENTITY e \"v\">]><RestServerConfiguration>"
                       "<ConnectionSettings><host>&e;</host></ConnectionSettings></RestServerConfiguration>",
                   "EXmlError", "Undefined entity reference in element \"host\"", 1, "", "earlier"},
        BrokenCase{"ampersand without a semicolon",
                   rootFile("", "<DbConnections><E ID=\"1\" name=\"a & b\"/></DbConnections>"), "EXmlError",
                   "Undefined entity reference in attribute \"name\" of element \"E\"", 1, "", "earlier"},
        BrokenCase{"reference to a control character",
                   rootFile("", "<ConnectionSettings><host>&#1;</host></ConnectionSettings>"), "EXmlError",
                   "Invalid character reference in element \"host\"", 1, "", "earlier"},
        BrokenCase{"reference beyond Unicode",
                   rootFile("", "<ConnectionSettings><host>&#x110000;</host></ConnectionSettings>"),
                   "EXmlError", "Invalid character reference in element \"host\"", 1, "", "earlier"},
        BrokenCase{"raw control character",
                   rootFile("", "<ConnectionSettings><ServiceName>a\x01</ServiceName></ConnectionSettings>"),
                   "EXmlError", "Invalid character in element \"ServiceName\"", 1, "", "earlier"},
        BrokenCase{"broken UTF-8",
                   rootFile("", "<ConnectionSettings><host>\xC3(</host></ConnectionSettings>"), "EXmlError",
                   "Invalid character in element \"host\"", 1, "", "earlier"},
        BrokenCase{"repeated attribute", kDecl + "<RestServerConfiguration Version=\"3\" Version=\"4\"/>",
                   "EXmlError", "Duplicate attribute \"Version\" in element \"RestServerConfiguration\"", 1,
                   "", "earlier"},
        BrokenCase{"'<' in an attribute",
                   rootFile("", "<DbConnections><E ID=\"1\" name=\"a<b\"/></DbConnections>"), "EXmlError",
                   "Character '<' in attribute \"name\" of element \"E\"", 1, "", "earlier"},
        BrokenCase{"CDATA end in text",
                   rootFile("", "<ConnectionSettings><host>a]]>b</host></ConnectionSettings>"), "EXmlError",
                   "Sequence \"]]>\" in element \"host\"", 1, "", "earlier"},
        BrokenCase{"double dash in a comment",
                   rootFile("", "<ConnectionSettings><!-- a -- b --><host>h</host></ConnectionSettings>"),
                   "EXmlError", "Sequence \"--\" in a comment in element \"ConnectionSettings\"", 1, "",
                   "earlier"},
        BrokenCase{"comment ending in a dash", rootFile("", "<DbConnections><!-- a ---></DbConnections>"),
                   "EXmlError", "Sequence \"--\" in a comment in element \"DbConnections\"", 1, "",
                   "earlier"},
        BrokenCase{"double dash in a comment before the root",
                   kDecl + "<!-- a--b --><RestServerConfiguration/>", "EXmlError",
                   "Sequence \"--\" in a comment outside the document element", 1, "", "earlier"},
        BrokenCase{"text after the root", rootFile("", "") + "junk", "EXmlError",
                   "Text outside the document element", 1, "", "earlier"},
        // The file's last byte, with no line break after it.
        BrokenCase{"one character after the root", rootFile("", "") + "x", "EXmlError",
                   "Text outside the document element", 1, "", "earlier"},
        BrokenCase{"lone ampersand after the root", rootFile("", "") + "&", "EXmlError",
                   "Text outside the document element", 1, "", "earlier"},
        BrokenCase{"second document element", rootFile("", "") + "<RestServerConfiguration/>", "EXmlError",
                   "More than one document element", 1, "", "earlier"},
        // A document type declaration is written back, so it must stand where XML allows it.
        BrokenCase{"document type after the root", rootFile("", "") + "<!DOCTYPE RestServerConfiguration>",
                   "EXmlError", "Document type declaration after the document element", 1, "", "earlier"},
        BrokenCase{"two document types", kDecl + "<!DOCTYPE a><!DOCTYPE b><RestServerConfiguration/>",
                   "EXmlError", "More than one document type declaration", 1, "", "earlier"},
        BrokenCase{"control character in a processing instruction",
                   rootFile("", "<ConnectionSettings><?hint a\x01 b?></ConnectionSettings>"), "EXmlError",
                   "Invalid character in element \"ConnectionSettings\"", 1, "", "earlier"},
        BrokenCase{"unknown declared encoding",
                   "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><RestServerConfiguration/>",
                   "EXmlError", "Unsupported encoding \"x-no-such-code\" in the XML declaration", 1, "",
                   "earlier"}),
    test::NameFromLabel());

// References are resolved once and their result is not read again: "&amp;lt;" gives the text
// "&lt;" and not "<". Decimal and hexadecimal forms both work, so "&#65;&#x42;" gives "AB", and a
// character above U+FFFF such as U+10348 comes out as four UTF-8 bytes.
TEST(LoadConfiguration, ResolvesPredefinedEntitiesAndCharacterReferences) {
    TempFolder folder;
    WriteFile(folder / "c.xml",
              rootFile("",
                       "<ConnectionSettings><host>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x10348;&#13;</host>"
                       "</ConnectionSettings><DbConnections><E ID=\"1\" name=\"&#x44F;&#10;&amp;lt;\"/>"
                       "</DbConnections>"));
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "c.xml").string());
    // The carriage return at the end survives because it was written as "&#13;"; a raw one in the
    // file would fall under XML's line-end rules.
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "<>&'\"AB\xF0\x90\x8D\x88\r");
    // The line feed comes from "&#10;" in an attribute. A raw line break there would be normalised
    // to a blank, while the reference keeps it.
    EXPECT_EQ(configuration.GetDbSettings(1).Name(), "\xD1\x8F\n&lt;");
}

// What XML allows next to the faults above: an escaped "]]>" in text, "]]>" in an attribute and
// single dashes in a comment.
TEST(LoadConfiguration, AcceptsTheWellFormedNeighboursOfForbiddenSequences) {
    TempFolder folder;
    // The second comment is the narrow case: its content is "->", where a single dash is followed
    // by another character, so it is allowed. The CDATA section ends at the first "]]>", and the
    // brackets before that belong to its text: "x]]y]]]]>" gives "x]]y]]".
    WriteFile(folder / "c.xml",
              rootFile("", "<!-- - a - b --><!--->--><ConnectionSettings><host>a]]&gt;b</host>"
                           "<SysLogFile><![CDATA[x]]y]]]]></SysLogFile></ConnectionSettings>"
                           "<DbConnections><E ID=\"1\" name=\"a]]>b\"/></DbConnections>"));
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "c.xml").string());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "a]]>b");
    EXPECT_EQ(configuration.ServerConnectionSettings().SysLogFile(), "x]]y]]");
    EXPECT_EQ(configuration.GetDbSettings(1).Name(), "a]]>b");
}

// The version is set back to 1 before the path is checked, but the entries are cleared after it. A
// wrong path therefore costs the version and not the entries, unlike a file that exists and fails
// to parse, which leaves the list empty.
TEST(LoadConfiguration, MissingFileKeepsEntriesAndSetsVersionOne) {
    TempFolder folder;
    TRestServerConfiguration configuration;
    configuration.SetVersion(7);
    configuration.ConfigList().Add(4, std::make_unique<TDbConnectionSettings>(4, "kept"));
    // The second path is the folder itself. It exists, yet it is reported as not found just like a
    // missing file, because the path must lead to something other than a directory.
    for (const std::string& path : {(folder / "none.xml").string(), folder.path().string()}) {
        EXPECT_EQ(test::ErrorOf<EArgumentException>([&] { configuration.LoadConfiguration(path); }),
                  "File not found: \"" + path + "\"");
        EXPECT_EQ(configuration.Version(), 1);
        EXPECT_EQ(configuration.GetDbSettings(4).Name(), "kept");
    }
}

// Covers the step between the existence check and the parser. The file passes the check, but a
// socket can't be opened like a normal file, and the system answers with ENXIO.
TEST(LoadConfiguration, FileThatCannotBeOpenedNamesPathAndReason) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX socket file, which exists and can't be opened";
#else
    TempFolder folder;
    const std::string path = (folder / "socket.xml").string();
    // The object needs a name so that it lives until the load has run; a temporary would be
    // destroyed at the end of this line.
    const test::SocketFile socket(path);
    TRestServerConfiguration configuration;
    // The message says in Bulgarian that the configuration file can't be opened, followed by the
    // path, a carriage return and the system's text for the error. The kind is the plain
    // "Exception", unlike the EArgumentException for a missing file.
    EXPECT_EQ(test::ErrorOf<Exception>([&] { configuration.LoadConfiguration(path); }, test::KindAndMessage),
              "Exception: Не може да се отвори конфигурационния файл \"" + path + "\":\r" +
                  std::strerror(ENXIO));
#endif
}

// Loading a second file into the same object merges the server settings instead of resetting them.
// File b names just the host, so the log file from file a remains.
TEST(LoadConfiguration, KeepsServerSettingsOfTheEarlierFile) {
    TempFolder folder;
    WriteFile(folder / "a.xml",
              rootFile("", "<ConnectionSettings><SysLogFile>a.log</SysLogFile><host>a</host>"
                           "</ConnectionSettings>"));
    WriteFile(folder / "b.xml", rootFile("", "<ConnectionSettings><host>b</host></ConnectionSettings>"));
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration((folder / "a.xml").string());
    configuration.LoadConfiguration((folder / "b.xml").string());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "b");
    EXPECT_EQ(configuration.ServerConnectionSettings().SysLogFile(), "a.log");
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// One row for a protected value that can't be read: the file, the error expected from it, and the
// place in the configuration that the error must name.
struct LocatedCase {
    const char* label;
    std::string file;
    const char* kind;
    std::string message;
    // The place in a form that programs can use, next to the wording in the message. The number in
    // brackets is the entry's ID and not its position: the first and sole entry with ID 4 gives
    // "dbConnections[4]".
    const char* fieldPath;
};

void PrintTo(const LocatedCase& c, std::ostream* os) {
    *os << c.label;
}

class UnreadableValue : public ::testing::TestWithParam<LocatedCase> {};

// An encrypted value that the test keys refuse. Rows and tests share it, and
// WithoutProtectedValuesLoadsEverythingElseAndCannotBeSaved expects to get back exactly this text.
const std::string kBadEncrypted = "bm90IGEgdmFsdWU=";
// The end of the message for values that fail to decrypt. Its leading parenthesis closes the one
// that each row opens before value protection's own text, so the two parts must be changed
// together.
const std::string kNoKeyMatch = "); the key file probably doesn't match this file";

// A value that value protection refuses is named by where it is; the error keeps its kind and
// value protection's own text.
TEST_P(UnreadableValue, NamesTheFieldAndKeepsKindAndText) {
    const LocatedCase& c = GetParam();
    // Needed before the load, since without keys the failure would be about the key file and would
    // carry no location.
    test::InstallTestKeys();
    TempFolder folder;
    WriteFile(folder / "c.xml", c.file);
    TRestServerConfiguration configuration;
    try {
        configuration.LoadConfiguration((folder / "c.xml").string());
        // Reached just when the load throws nothing. FAIL records the failure and returns from the
        // test, so it doesn't end up in the handler below.
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.kind(), c.kind);
        EXPECT_EQ(e.what(), c.message);
        // The location is a second type of the same exception object. Code that catches the
        // general Exception can thus ask for it, while the kind stays that of the original error.
        const auto* located = dynamic_cast<const ELocatedValue*>(&e);
        // Stops the test if there is no location, because the next line dereferences the pointer.
        ASSERT_NE(located, nullptr);
        EXPECT_EQ(located->Location().FieldPath(), c.fieldPath);
    }
}

// The file version chooses the method. In the version 3 and 7 rows the value is decrypted, and
// even an empty user name is refused; in the version 2 row the password goes through the legacy
// decoding, which has a message of its own and the plain kind. The legacy row uses ID 0, which is
// valid, since negative IDs are what is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableValue,
    ::testing::Values(
        LocatedCase{
            "SSL key password",
            rootFile(" Version=\"3\"", "<ConnectionSettings><SSLKeyPassword>" + kBadEncrypted +
                                           "</SSLKeyPassword></ConnectionSettings>"),
            "EEncodingError",
            "connection settings, sslKeyPassword: cannot decrypt (TEncryptTools.DecryptString: invalid "
            "encrypted value" +
                kNoKeyMatch,
            "connectionSettings.sslKeyPassword"},
        LocatedCase{
            "empty user name",
            rootFile(" Version=\"7\"", "<DbConnections><DbConnectionSettings ID=\"4\" "
                                       "name=\"e\"><username/></DbConnectionSettings>"
                                       "</DbConnections>"),
            "EEncodingError",
            "entry 4, userName: cannot decrypt (TEncryptTools.DecryptString: invalid encrypted value" +
                kNoKeyMatch,
            "dbConnections[4].userName"},
        LocatedCase{"legacy password",
                    rootFile(" Version=\"2\"", "<DbConnections><DbConnectionSettings ID=\"0\" "
                                               "name=\"e\"><password>x</password>"
                                               "</DbConnectionSettings></DbConnections>"),
                    "Exception",
                    "entry 0, password: cannot decode the legacy value (Unable to decode string!)",
                    "dbConnections[0].password"}),
    test::NameFromLabel());

// Separates two causes that look alike from outside. When no key file was found, nothing can be
// said about the value, so the error must be the key file error and must not point to a field.
TEST(LoadConfiguration, MissingKeysAreNotTakenForAWrongValue) {
    InstallKeyFailure(TKeyFileProblem(TKeyFileProblemCode::NoneFound));
    TempFolder folder;
    WriteFile(folder / "c.xml",
              rootFile(" Version=\"3\"", "<ConnectionSettings><SSLKeyPassword>" + kBadEncrypted +
                                             "</SSLKeyPassword></ConnectionSettings>"));
    TRestServerConfiguration configuration;
    try {
        configuration.LoadConfiguration((folder / "c.xml").string());
        FAIL() << "loaded";
    } catch (const EKeyFileError& e) {
        EXPECT_EQ(e.Problem().code, TKeyFileProblemCode::NoneFound);
        // The pointer must be null here, the reverse of the check in
        // NamesTheFieldAndKeepsKindAndText. A location would send the user to a value that may be
        // perfectly good.
        EXPECT_EQ(dynamic_cast<const ELocatedValue*>(&e), nullptr);
    }
    // The installed failure outlives this configuration, so the keys are put back for the tests
    // that run after this one.
    test::InstallTestKeys();
}

// Without keys a file can still be shown: every plain value loads, the protected ones keep the
// text the file stores (to compare files by), and nothing can save that configuration until a load
// reads them.
TEST(LoadConfiguration, WithoutProtectedValuesLoadsEverythingElseAndCannotBeSaved) {
    // Makes every attempt to use the keys fail, so the load below can succeed just by leaving the
    // protected values alone.
    InstallKeyFailure(TKeyFileProblem(TKeyFileProblemCode::NoneFound));
    TempFolder folder;
    const std::string path = (folder / "c.xml").string();
    WriteFile(
        folder / "c.xml",
        rootFile(" Version=\"3\"", "<ConnectionSettings><host>h</host><SSLKeyPassword>" + kBadEncrypted +
                                       "</SSLKeyPassword></ConnectionSettings><DbConnections>"
                                       "<DbConnectionSettings ID=\"4\" name=\"e\"><DatabaseID>9</DatabaseID>"
                                       "<username/><password>x</password><clientMode>7</clientMode>"
                                       "</DbConnectionSettings></DbConnections>"));
    TRestServerConfiguration configuration;
    const TLoadReport report = configuration.LoadConfiguration(path, {TProtectedValues::Skip});
    // The change comes from client mode 7, which is out of range and becomes 0. Corrections are
    // made and reported in this mode too.
    EXPECT_TRUE(report.changed);
    EXPECT_FALSE(configuration.ProtectedValuesRead());
    EXPECT_EQ(configuration.ServerConnectionSettings().Host(), "h");
    EXPECT_EQ(configuration.ServerConnectionSettings().SSLKeyPassword(), kBadEncrypted);
    // The password keeps its stored text "x" and the user name is empty because its element is
    // empty. In a normal load of this version both would go through decryption.
    EXPECT_EQ(entriesSummary(configuration), "[4 e db=9 user= pass=x mode=0 v=3]");
    // With working keys installed, the refusals below can't come from the keys themselves. They
    // come from the configuration, which remembers that its protected values were never read.
    test::InstallTestKeys();
    EXPECT_THROW(configuration.SaveConfig((folder / "out.xml").string()), EKeyFileError);
    EXPECT_THROW(configuration.ConfigFileText(), EKeyFileError);
    // The refusal must come before the target is created, so that a failed save leaves no empty or
    // partial file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.xml"));
    // A value element that holds more than text fails also when it is not decrypted.
    WriteFile(folder / "c.xml", rootFile(" Version=\"3\"", "<ConnectionSettings><SSLKeyPassword><b/>"
                                                           "</SSLKeyPassword></ConnectionSettings>"));
    EXPECT_THROW(configuration.LoadConfiguration(path, {TProtectedValues::Skip}), EXmlError);
}

// Lists each replaced client mode with the entry's ID and the number that stood in the file. Entry
// 2 is missing from the list because "abc" is no number, and its mode becomes 0 without a report.
TEST(LoadConfiguration, ReportsEachClientModeItCorrected) {
    TempFolder folder;
    const std::string path = (folder / "c.xml").string();
    WriteFile(
        folder / "c.xml",
        rootFile(
            "",
            "<DbConnections>"
            "<DbConnectionSettings ID=\"1\" name=\"a\"><clientMode>5</clientMode></DbConnectionSettings>"
            "<DbConnectionSettings ID=\"2\" name=\"b\"><clientMode>abc</clientMode></DbConnectionSettings>"
            "<DbConnectionSettings ID=\"3\" name=\"c\"><clientMode>-1</clientMode>"
            "<clientMode>1</clientMode></DbConnectionSettings></DbConnections>"));
    TRestServerConfiguration configuration;
    // The empty braces stand for the default options. This form returns the full report, while the
    // call with the path alone gives just the flag for a change.
    const TLoadReport report = configuration.LoadConfiguration(path, {});
    EXPECT_TRUE(report.changed);
    // Has to be an ASSERT, because the lines below index the first two elements and must not run
    // on a shorter list.
    ASSERT_EQ(report.clientModeCorrections.size(), 2u);
    EXPECT_EQ(report.clientModeCorrections[0].id, 1);
    EXPECT_EQ(report.clientModeCorrections[0].stored, 5);
    EXPECT_EQ(report.clientModeCorrections[1].id, 3);
    EXPECT_EQ(report.clientModeCorrections[1].stored, -1);
    // The correction of -1 is reported although a second clientMode follows; the valid 1 after it
    // decides the final mode.
    EXPECT_EQ(configuration.GetDbSettings(3).ClientMode(), TClientMode::etWebPortal);
}

// The parser's own text stays the message; where it stopped comes beside it.
TEST(LoadConfiguration, ParseErrorTellsLineAndColumnInTheFile) {
    TempFolder folder;
    WriteFile(folder / "c.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RestServerConfiguration>\n"
                                "  <ЖConnectionSettings></b>\n</RestServerConfiguration>\n");
    TRestServerConfiguration configuration;
    try {
        configuration.LoadConfiguration((folder / "c.xml").string());
        FAIL() << "loaded";
    } catch (const EXmlParseError& e) {
        EXPECT_STREQ(e.what(), "Start-end tags mismatch");
        EXPECT_STREQ(e.kind(), "EXmlError");
        // The position is optional, so the test must stop here if it is missing, before the lines
        // below dereference it.
        ASSERT_TRUE(e.PositionInFile());
        EXPECT_EQ(e.PositionInFile()->line, 3u);
        // Two blanks, "<", the Cyrillic letter, 18 letters, ">" and "</" fill columns 1 to 25,
        // which puts the "b" in column 26. The Cyrillic letter takes two bytes in UTF-8, so
        // counting bytes would give 27.
        EXPECT_EQ(e.PositionInFile()->column, 26u); // the name of the end tag, in characters
    }
}

} // namespace
} // namespace velto
