// What a file holds beyond the model (elements, attributes, comments, processing instructions of a
// newer service or of an administrator) is written back by the save, in its place. Each case puts
// something into a file as the save lays it out and loads, saves and loads again.
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace velto {
namespace {

using test::TempFolder;

// Every value of the model, so that a case shows that kept content changed none of them.
std::string modelSummary(const TRestServerConfiguration& c) {
    std::string out = "version=" + std::to_string(c.Version());
    for (const TServerField& field : ServerFields()) {
        out += " " + std::string(field.name) + "=" + FieldValueText(field.get(c.ServerConnectionSettings()));
    }
    for (const TDbConnectionSettings& entry : c.DbSettingsCollection()) {
        out += " [";
        for (const TEntryField& field : EntryFields()) {
            out += " " + std::string(field.name) + "=" + FieldValueText(field.get(entry));
        }
        out += " ]";
    }
    return out;
}

// Where a case puts its content into the file that the save writes for kModel.
enum class Slot {
    BeforeRoot,
    RootAttributes,
    RootFirst,
    SettingsAttributes,
    SettingsFirst,
    AfterHost,
    PortAttributes,
    SettingsLast,
    AfterSettings,
    ConnectionsAttributes,
    EntryAttributes,
    EntryFirst,
    AfterPassword,
    ClientModeAttributes,
    EntryLast,
    RootLast,
    AfterRoot,
};

// The text the slot is found by, and whether the content goes in before it (else after it).
struct SlotPlace {
    std::string_view mark;
    bool before;
};

SlotPlace placeOf(Slot slot) {
    switch (slot) {
    case Slot::BeforeRoot:
        return {"<RestServerConfiguration", true};
    case Slot::RootAttributes:
        return {"<RestServerConfiguration Version=\"3\"", false};
    case Slot::RootFirst:
        return {"  <ConnectionSettings>", true};
    case Slot::SettingsAttributes:
        return {"<ConnectionSettings", false};
    case Slot::SettingsFirst:
        return {"<ConnectionSettings>\n", false};
    case Slot::AfterHost:
        return {"    <host>SRV01</host>\n", false};
    case Slot::PortAttributes:
        return {"<PortNo", false};
    case Slot::SettingsLast:
        return {"  </ConnectionSettings>", true};
    case Slot::AfterSettings:
        return {"  </ConnectionSettings>\n", false};
    case Slot::ConnectionsAttributes:
        return {"<DbConnections", false};
    case Slot::EntryAttributes:
        return {"name=\"Main\"", false};
    case Slot::EntryFirst:
        return {"name=\"Main\">\n", false};
    case Slot::AfterPassword:
        return {"</password>\n", false};
    case Slot::ClientModeAttributes:
        return {"<clientMode", false};
    case Slot::EntryLast:
        return {"    </DbConnectionSettings>", true};
    case Slot::RootLast:
        return {"</RestServerConfiguration>", true};
    case Slot::AfterRoot:
        return {"</RestServerConfiguration>\n", false};
    }
    return {};
}

// The file with the text put into the slot (of the first entry for an entry's slot).
std::string withContent(std::string file, Slot slot, const std::string& text) {
    const SlotPlace place = placeOf(slot);
    const std::size_t at = file.find(place.mark);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no place " << place.mark;
        return file;
    }
    file.insert(place.before ? at : at + place.mark.size(), text);
    return file;
}

struct UnknownCase {
    const char* label;
    Slot slot;
    std::string file;  // what the file holds there
    std::string saved; // what the save writes there; empty: the same
};

void PrintTo(const UnknownCase& c, std::ostream* os) {
    *os << c.label;
}

class UnknownContent : public ::testing::TestWithParam<UnknownCase> {
protected:
    static void SetUpTestSuite() { test::InstallTestKeys(); }

    // Two entries and a value in every setting, in the save's layout.
    static std::string plainFile() {
        TRestServerConfiguration c;
        auto& s = c.ServerConnectionSettings();
        s.SetHost("SRV01");
        s.SetPort(8888);
        s.SetUseSSL(true);
        s.SetSSLKeyPassword("KeyPass-2024");
        s.SetServiceName("RestService");
        auto main = std::make_unique<TDbConnectionSettings>(1, "Main");
        main->SetDatabaseID(1);
        main->SetUserName("rest_user");
        main->SetPassword("S3cret!");
        c.ConfigList().Add(1, std::move(main));
        auto archive = std::make_unique<TDbConnectionSettings>(2, "Archive");
        archive->SetClientMode(TClientMode::etWebPortal);
        c.ConfigList().Add(2, std::move(archive));
        return c.ConfigFileText();
    }

    // Loads the file, saves it, checks the text, and loads and saves that again: the same model,
    // the same text.
    void expectSavedAs(const std::string& file, const std::string& expected) {
        const std::string path = folder.write("in.xml", file).string();
        TRestServerConfiguration loaded;
        loaded.LoadConfiguration(path);
        EXPECT_EQ(loaded.ConfigFileText(), expected);

        const std::string again = folder.write("out.xml", expected).string();
        TRestServerConfiguration reloaded;
        reloaded.LoadConfiguration(again);
        EXPECT_EQ(modelSummary(reloaded), modelSummary(loaded));
        EXPECT_EQ(reloaded.ConfigFileText(), expected);
    }

    TempFolder folder;
};

TEST_P(UnknownContent, IsWrittenBackInItsPlace) {
    const UnknownCase& c = GetParam();
    const std::string plain = plainFile();
    const std::string file = withContent(plain, c.slot, c.file);
    expectSavedAs(file, withContent(plain, c.slot, c.saved.empty() ? c.file : c.saved));

    // The content changes no value of the model.
    TRestServerConfiguration withUnknown;
    withUnknown.LoadConfiguration(folder.write("unknown.xml", file).string());
    TRestServerConfiguration without;
    without.LoadConfiguration(folder.write("plain.xml", plain).string());
    EXPECT_EQ(modelSummary(withUnknown), modelSummary(without));
}

// The cases whose content the save writes as the file has it, all in one file.
TEST_F(UnknownContent, EveryPlaceInOneFile) {
    std::string file = plainFile();
    for (const UnknownCase& c : std::vector<UnknownCase>{
             {"comment", Slot::BeforeRoot, "<!-- top -->\n", ""},
             {"root attribute", Slot::RootAttributes, " Edition=\"2\"", ""},
             {"element", Slot::SettingsFirst, "    <MaxThreads>64</MaxThreads>\n", ""},
             {"comment", Slot::AfterHost, "    <!-- the host -->\n", ""},
             {"attribute", Slot::PortAttributes, " unit=\"tcp\"", ""},
             {"nested", Slot::AfterSettings, "  <Logging>\n    <Level>3</Level>\n  </Logging>\n", ""},
             {"attribute", Slot::EntryAttributes, " region=\"eu\"", ""},
             {"element", Slot::EntryLast, "      <Schema>main</Schema>\n", ""},
             {"comment", Slot::AfterRoot, "<!-- end -->\n", ""}}) {
        file = withContent(file, c.slot, c.file);
    }
    expectSavedAs(file, file);
}

const std::string kNested = "  <Cluster mode=\"active\">\n"
                            "    <Node id=\"1\">alpha</Node>\n"
                            "    <!-- the second one is spare -->\n"
                            "    <Node id=\"2\">\n"
                            "      <Spare>true</Spare>\n"
                            "    </Node>\n"
                            "  </Cluster>\n";

INSTANTIATE_TEST_SUITE_P(
    Table, UnknownContent,
    ::testing::Values(
        // Around the root.
        UnknownCase{"comment before the root", Slot::BeforeRoot, "<!-- managed by ops -->\n", ""},
        UnknownCase{"processing instruction before the root", Slot::BeforeRoot,
                    "<?xml-stylesheet href=\"config.xsl\"?>\n", ""},
        UnknownCase{"document type before the root", Slot::BeforeRoot, "<!DOCTYPE RestServerConfiguration>\n",
                    ""},
        UnknownCase{"comment on the line of the root", Slot::BeforeRoot, "<!-- same line -->",
                    "<!-- same line -->\n"},
        UnknownCase{"comment after the root", Slot::AfterRoot, "<!-- end of file -->\n", ""},
        UnknownCase{"processing instruction after the root", Slot::AfterRoot, "<?checksum 1234?>\n", ""},
        // On and in the root.
        UnknownCase{"attributes of the root", Slot::RootAttributes,
                    " xmlns:ext=\"urn:velto:ext\" Edition=\"2\"", ""},
        UnknownCase{"element first in the root", Slot::RootFirst, "  <Edition>2026</Edition>\n", ""},
        UnknownCase{"nested element first in the root", Slot::RootFirst, kNested, ""},
        UnknownCase{"element between the root's children", Slot::AfterSettings,
                    "  <Limits>\n    <MaxThreads>64</MaxThreads>\n  </Limits>\n", ""},
        UnknownCase{"comment last in the root", Slot::RootLast, "  <!-- end of settings -->\n", ""},
        UnknownCase{"processing instruction in the root", Slot::RootLast, "  <?app-hint keep?>\n", ""},
        UnknownCase{"text in the root", Slot::RootLast, "  free text\n", ""},
        // On and in ConnectionSettings.
        UnknownCase{"attribute of ConnectionSettings", Slot::SettingsAttributes, " profile=\"prod\"", ""},
        UnknownCase{"element first in ConnectionSettings", Slot::SettingsFirst,
                    "    <MaxThreads>64</MaxThreads>\n", ""},
        UnknownCase{"comment after a value", Slot::AfterHost, "    <!-- the application server -->\n", ""},
        UnknownCase{"several after one value keep their order", Slot::AfterHost,
                    "    <!-- one -->\n    <Two>2</Two>\n    <?three?>\n", ""},
        UnknownCase{"attribute of a value element", Slot::PortAttributes, " unit=\"tcp\" note=\"a &amp; b\"",
                    ""},
        UnknownCase{"nested element last in ConnectionSettings", Slot::SettingsLast,
                    "    <Tls>\n      <MinVersion>1.2</MinVersion>\n      <!-- 1.3 later -->\n    </Tls>\n",
                    ""},
        UnknownCase{"CDATA in an unknown element", Slot::SettingsLast,
                    "    <Script><![CDATA[if (a < b && c) {}]]></Script>\n", ""},
        UnknownCase{"CDATA in ConnectionSettings", Slot::SettingsLast, "    <![CDATA[<raw>]]>\n", ""},
        UnknownCase{"element named like a value in another case", Slot::SettingsLast,
                    "    <PORTNO>1</PORTNO>\n    <Host>h</Host>\n", ""},
        // On DbConnections and on and in an entry.
        UnknownCase{"attribute of DbConnections", Slot::ConnectionsAttributes, " pool=\"10\"", ""},
        UnknownCase{"attributes of an entry", Slot::EntryAttributes, " region=\"eu\" timeout=\"30\"", ""},
        UnknownCase{"element first in an entry", Slot::EntryFirst, "        <Schema>main</Schema>\n",
                    "      <Schema>main</Schema>\n"},
        UnknownCase{"comment after the password", Slot::AfterPassword, "      <!-- read-only user -->\n", ""},
        UnknownCase{"attribute of clientMode", Slot::ClientModeAttributes, " since=\"7\"", ""},
        UnknownCase{"nested element last in an entry", Slot::EntryLast,
                    "      <Options>\n        <Retry>3</Retry>\n        <Pool min=\"1\" max=\"8\"></Pool>\n"
                    "      </Options>\n",
                    ""},
        UnknownCase{"text in an entry", Slot::EntryLast, "      read only\n", ""},
        // What the layout changes: blanks and empty-element tags. The meaning stays.
        UnknownCase{"empty element tag", Slot::SettingsLast, "    <Flag/>\n", "    <Flag></Flag>\n"},
        UnknownCase{"element laid out otherwise", Slot::SettingsLast,
                    "<Tls><MinVersion>1.2</MinVersion></Tls>\n",
                    "    <Tls>\n      <MinVersion>1.2</MinVersion>\n    </Tls>\n"},
        UnknownCase{"blanks around a text", Slot::EntryLast, "  \t spaced   out \n", "      spaced   out\n"},
        UnknownCase{"references in unknown content", Slot::SettingsLast,
                    "    <Note say=\"&#34;hi&#34;\">&#65;&amp;&lt;&gt;&apos;</Note>\n",
                    "    <Note say=\"&quot;hi&quot;\">A&amp;&lt;&gt;'</Note>\n"},
        UnknownCase{"line break and tab in an unknown attribute", Slot::EntryAttributes,
                    " note=\"a&#10;b&#9;c\"", ""}),
    test::NameFromLabel());

std::string settingsOf(const std::string& file) {
    const std::size_t begin = file.find("  <ConnectionSettings");
    const std::size_t end = file.find("  </ConnectionSettings>");
    return file.substr(begin, end - begin);
}

// The save writes the known values in its own order; what followed one of them follows it again.
TEST_F(UnknownContent, FollowsTheSameValueWhenTheValuesComeInAnotherOrder) {
    const std::string file = "<RestServerConfiguration Version=\"1\"><ConnectionSettings>"
                             "<ServiceName>s</ServiceName><!-- after the name --><PortNo>1</PortNo>"
                             "<MaxThreads>64</MaxThreads><Extra/><host>h</host></ConnectionSettings>"
                             "<DbConnections/></RestServerConfiguration>";
    TRestServerConfiguration c;
    c.LoadConfiguration(folder.write("c.xml", file).string());
    const std::string saved = c.ConfigFileText();
    EXPECT_NE(saved.find("    <PortNo>1</PortNo>\n    <MaxThreads>64</MaxThreads>\n    <Extra></Extra>\n"
                         "    <UseSSL>"),
              std::string::npos)
        << saved;
    EXPECT_NE(
        saved.find("    <ServiceName>s</ServiceName>\n    <!-- after the name -->\n  </ConnectionSettings>"),
        std::string::npos)
        << saved;
}

// A known value element that the file repeats is written once, with what the model read; what
// stands between the repetitions is kept, and the attributes of both end up on the one element.
TEST_F(UnknownContent, RepeatedKnownElementsAreWrittenOnce) {
    const std::string file =
        "<RestServerConfiguration Version=\"1\">"
        "<ConnectionSettings a=\"1\"><host tag=\"first\">one</host><!-- between --><host tag=\"second\" "
        "more=\"y\">two</host></ConnectionSettings>"
        "<connectionsettings a=\"2\" b=\"3\"><Later>x</Later></connectionsettings>"
        "<DbConnections/></RestServerConfiguration>";
    TRestServerConfiguration c;
    c.LoadConfiguration(folder.write("c.xml", file).string());
    EXPECT_EQ(c.ServerConnectionSettings().Host(), "two");
    const std::string settings = settingsOf(c.ConfigFileText());
    EXPECT_EQ(settings.substr(0, settings.find("    <PortNo>")),
              "  <ConnectionSettings a=\"2\" b=\"3\">\n"
              "    <Later>x</Later>\n"
              "    <host tag=\"second\" more=\"y\">two</host>\n"
              "    <!-- between -->\n");
}

// The name is fixed when an entry is made, so a new name makes a new entry: it keeps the rest.
TEST_F(UnknownContent, StaysWithAnEntryThroughARename) {
    const std::string file = withContent(withContent(plainFile(), Slot::EntryAttributes, " region=\"eu\""),
                                         Slot::EntryLast, "      <Schema>main</Schema>\n");
    TRestServerConfiguration c;
    c.LoadConfiguration(folder.write("c.xml", file).string());
    ASSERT_TRUE(SetField(c, ParseFieldPath("dbConnections[1].name"), std::string("Renamed")).has_value());
    const std::string saved = c.ConfigFileText();
    EXPECT_NE(saved.find("<DbConnectionSettings ID=\"1\" name=\"Renamed\" region=\"eu\">"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("      <Schema>main</Schema>\n    </DbConnectionSettings>"), std::string::npos)
        << saved;
}

// Indentation that grows with each level would make a hostile file's nesting a quadratic text.
TEST_F(UnknownContent, DeepNestingIsWrittenWithoutIndentation) {
    std::string deep = "  <Deep>";
    for (int i = 0; i < 1000; ++i) {
        deep += "<a x=\"" + std::to_string(i) + "\">";
    }
    for (int i = 0; i < 1000; ++i) {
        deep += "</a>";
    }
    deep += "</Deep>\n";
    const std::string file = withContent(plainFile(), Slot::RootLast, deep);
    expectSavedAs(file, file);
}

// What one file held is not written into the next one loaded into the same configuration.
TEST_F(UnknownContent, BelongsToTheFileItCameFrom) {
    const std::string plain = plainFile();
    std::string file = plain;
    for (Slot slot : {Slot::BeforeRoot, Slot::RootLast, Slot::SettingsLast, Slot::EntryLast}) {
        file = withContent(file, slot, "<!-- kept -->\n");
    }
    file = withContent(file, Slot::ConnectionsAttributes, " pool=\"10\"");
    TRestServerConfiguration c;
    c.LoadConfiguration(folder.write("unknown.xml", file).string());
    ASSERT_NE(c.ConfigFileText(), plain);
    c.LoadConfiguration(folder.write("plain.xml", plain).string());
    EXPECT_EQ(c.ConfigFileText(), plain);
}

} // namespace
} // namespace velto
