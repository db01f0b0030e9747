/*
 * Holds the man page and the bash completion script to the field table: the names each of them
 * offers must equal the table's, in the table's order. The expected lists come from ServerFields()
 * and EntryFields(), the actual ones are cut out of the packaged text with regular expressions, so
 * a field added, renamed or moved in the table fails here until both texts follow.
 */
#include "config/model/ConfigFields.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace velto {
namespace {

// The fields `set` takes: every server field, every entry field but the ID.
std::vector<std::string> settableServerFields() {
    std::vector<std::string> names;
    for (const TServerField& f : ServerFields()) {
        names.emplace_back(f.name);
    }
    return names;
}

std::vector<std::string> settableEntryFields() {
    std::vector<std::string> names;
    for (const TEntryField& f : EntryFields()) {
        if (f.name != "id") {
            names.emplace_back(f.name);
        }
    }
    return names;
}

std::string packaged(const std::string& file) {
    return test::ReadFile(std::string(VELTO_SOURCE_DIR) + "/packaging/" + file);
}

std::vector<std::string> allMatches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    // Takes the first capture group of each match, so the pattern needs one.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

// The words between "{" and "}" that follow `start`, without the roff markup.
std::vector<std::string> manPageList(const std::string& page, const std::string& start) {
    const std::size_t at = page.find(start);
    // A missing heading gives an empty list, which then fails the comparison.
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t open = page.find('{', at);
    const std::size_t close = page.find('}', open);
    std::string list = page.substr(open + 1, close - open - 1);
    // Markup goes before the words are matched, or its letters would count: "\fBhost\fR" would
    // give "fBhost" and "fR".
    for (const std::string markup : {"\\fB", "\\fR", ".BR", ".RB", "\"  \""}) {
        for (std::size_t p = list.find(markup); p != std::string::npos; p = list.find(markup)) {
            list.erase(p, markup.size());
        }
    }
    return allMatches(list, std::regex(R"(([A-Za-z]+))"));
}

TEST(PackagedFieldLists, ManPageNamesEveryFieldOfTheTable) {
    const std::string page = packaged("velto-config.1.in");
    const std::string section = page.substr(page.find(".SH FIELDS"));
    EXPECT_EQ(manPageList(section, "connectionSettings."), settableServerFields());
    EXPECT_EQ(manPageList(section, "dbConnections["), settableEntryFields());
}

TEST(PackagedFieldLists, CompletionOffersEveryFieldOfTheTable) {
    const std::string script = packaged("velto-config.bash-completion");
    // Each occurrence counts, so a server field named twice in the script fails too.
    EXPECT_EQ(allMatches(script, std::regex(R"(connectionSettings\.([A-Za-z]+))")), settableServerFields());
    const std::smatch entryList = [&] {
        std::smatch m;
        // The last quote is escaped because a parenthesis directly followed by a quote would end
        // the raw string. The match points into script, which has to outlive it.
        std::regex_search(script, m, std::regex(R"(_velto_config_entry_fields="([^"]*)\")"));
        return m;
    }();
    ASSERT_FALSE(entryList.empty());
    const std::string words = entryList[1].str();
    EXPECT_EQ(allMatches(words, std::regex(R"(([A-Za-z]+))")), settableEntryFields());
}

} // namespace
} // namespace velto
