#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velto {
namespace {

using test::ReadFile;
using test::TempFolder;

// A value for the field that no other field of the configuration holds and that differs from
// what a new configuration holds: a save or load that drops or swaps a field shows.
TFieldValue distinctValue(TFieldKind kind, std::string_view name, int salt) {
    switch (kind) {
    case TFieldKind::Text:
        return "text " + std::string(name) + " " + std::to_string(salt);
    case TFieldKind::Protected:
        return "secret " + std::string(name) + " " + std::to_string(salt);
    case TFieldKind::Flag:
        return true;
    case TFieldKind::Port:
    case TFieldKind::Integer:
        return static_cast<std::int32_t>(1000 + 17 * salt);
    default:
        // The last value of the table: the first is what a new configuration holds.
        return ChoicesOf(kind).back().id;
    }
}

class FieldTableRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallTestKeys(); }

    // Every server field and every field of two entries set through the table.
    static void fill(TRestServerConfiguration& c) {
        int salt = 1;
        for (const TServerField& f : ServerFields()) {
            f.set(c.ServerConnectionSettings(), distinctValue(f.kind, f.name, salt++));
        }
        for (const std::int32_t id : {3, 8}) {
            auto entry = std::make_unique<TDbConnectionSettings>(id, "entry " + std::to_string(id));
            for (const TEntryField& f : EntryFields()) {
                if (f.set != nullptr) {
                    f.set(*entry, distinctValue(f.kind, f.name, salt++));
                }
            }
            c.ConfigList().Add(id, std::move(entry));
        }
    }

    TempFolder folder;
};

TEST_F(FieldTableRoundTrip, EveryFieldSetIsReadBackAsSet) {
    TRestServerConfiguration saved;
    fill(saved);
    const TRestServerConnectionSettings initial;
    for (const TServerField& f : ServerFields()) {
        ASSERT_NE(f.get(saved.ServerConnectionSettings()), f.get(initial)) << f.name;
    }
    const std::string path = (folder / "all.xml").string();
    saved.SaveConfig(path);

    TRestServerConfiguration loaded;
    loaded.LoadConfiguration(path);
    for (const TServerField& f : ServerFields()) {
        EXPECT_EQ(f.get(loaded.ServerConnectionSettings()), f.get(saved.ServerConnectionSettings()))
            << ServerFieldPath(f.name);
    }
    ASSERT_EQ(loaded.ConfigList().Count(), saved.ConfigList().Count());
    saved.ConfigList().ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) {
        const TDbConnectionSettings* back = loaded.ConfigList().Find(id);
        ASSERT_NE(back, nullptr) << EntryPath(id);
        for (const TEntryField& f : EntryFields()) {
            EXPECT_EQ(f.get(*back), f.get(entry)) << EntryFieldPath(id, f.name);
        }
    });
    // Nothing the model holds was kept as unknown content on the way.
    EXPECT_TRUE(loaded.UnknownContent().connectionSettings.Empty());
}

// The save writes each field's element once, in the table's order, and the clear values as they
// are: the element column is what the file holds.
TEST_F(FieldTableRoundTrip, SaveWritesEachElementOnceInTableOrder) {
    TRestServerConfiguration c;
    fill(c);
    const std::string path = (folder / "order.xml").string();
    c.SaveConfig(path);
    const std::string text = ReadFile(path);

    const auto checkOrder = [&](std::size_t from,
                                const std::vector<std::pair<std::string_view, std::string>>& cells) {
        std::size_t at = from;
        for (const auto& [element, value] : cells) {
            const std::string open = "<" + std::string(element) + ">";
            const std::size_t found = text.find(open, at);
            ASSERT_NE(found, std::string::npos) << element << " missing or out of order";
            if (!value.empty()) {
                EXPECT_EQ(text.compare(found + open.size(), value.size(), value), 0) << element;
            }
            at = found + open.size();
        }
    };
    std::vector<std::pair<std::string_view, std::string>> server;
    for (const TServerField& f : ServerFields()) {
        const TFieldValue v = f.get(c.ServerConnectionSettings());
        server.emplace_back(f.element, IsProtected(f.kind) ? std::string() : StoredText(f.kind, v) + "</");
        EXPECT_EQ(text.find("<" + std::string(f.element) + ">"),
                  text.rfind("<" + std::string(f.element) + ">"))
            << f.element << " written more than once";
    }
    checkOrder(0, server);

    const TDbConnectionSettings* entry = c.ConfigList().Find(8);
    ASSERT_NE(entry, nullptr);
    std::vector<std::pair<std::string_view, std::string>> cells;
    for (const TEntryField& f : EntryFields()) {
        if (!IsEntryAttribute(f)) {
            cells.emplace_back(f.element, IsProtected(f.kind) ? std::string()
                                                              : StoredText(f.kind, f.get(*entry)) + "</");
        }
    }
    checkOrder(text.find("<DbConnectionSettings ID=\"8\""), cells);
}

} // namespace
} // namespace velto
