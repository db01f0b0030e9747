// The usage text, the man page and the bash completion against the command table: a command or
// option added to the table and forgotten in one of them fails here.
#include "cli/Commands.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace velto {
namespace {

// Reads from the source tree that VELTO_SOURCE_DIR names, not from an installed package.
std::string packaged(const std::string& file) {
    return test::ReadFile(std::string(VELTO_SOURCE_DIR) + "/packaging/" + file);
}

// Splits at white space. Order and repeats are lost, so "b a  b" gives {a, b} and two lists
// compare equal whatever their order.
std::set<std::string> words(const std::string& text) {
    std::set<std::string> found;
    const std::regex word(R"([^\s]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

std::set<std::string> optionsOf(const cli::Command& command) {
    std::set<std::string> names;
    for (const cli::OptionDefinition& o : command.options) {
        names.emplace(o.name);
    }
    return names;
}

// "\-\-new\-keys", as roff spells a name.
std::string roff(std::string_view name) {
    std::string text;
    for (const char c : name) {
        text += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return text;
}

// The text from one section heading to the next.
std::string manSection(const std::string& page, const std::string& heading) {
    // The line break after the heading is part of the search, so a longer heading that starts with
    // the same words is not taken. A missing heading gives an empty text, which the man page test
    // checks for before it looks inside.
    const std::size_t start = page.find(".SH " + heading + "\n");
    if (start == std::string::npos) {
        return {};
    }
    // The search starts one past the section's own heading. The line break before the next heading
    // is left out of the result, and the last section runs to the end of the page.
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether the text has the name as a whole word, as it is spelled there.
bool names(const std::string& text, const std::string& spelled) {
    // Goes on after a match that is only part of a longer name: "--new-key" is found inside
    // "--new-keys", but the 's' after it rules that place out.
    for (std::size_t at = text.find(spelled); at != std::string::npos; at = text.find(spelled, at + 1)) {
        const std::size_t end = at + spelled.size();
        const bool wholeBefore =
            at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n' || text[at - 1] == '[';
        // A hyphen after the name means that the name goes on, and roff spells it with a
        // backslash: "\-\-new" is not a whole word in "\-\-new\-keys". A closing bracket, as in
        // "[--check]", does end it.
        const bool wholeAfter =
            end == text.size() || (std::isalnum(static_cast<unsigned char>(text[end])) == 0 &&
                                   text[end] != '-' && text.compare(end, 2, "\\-") != 0);
        if (wholeBefore && wholeAfter) {
            return true;
        }
    }
    return false;
}

TEST(PackagedCommandLists, UsageOfEveryCommandNamesItsOptions) {
    for (const cli::Command& command : cli::AllCommands()) {
        for (const cli::OptionDefinition& option : command.options) {
            EXPECT_TRUE(names(std::string(command.arguments), std::string(option.name)))
                << command.name << " " << option.name;
        }
        // The completion offers --help with every command, so the arguments of a single command do
        // not list it.
        EXPECT_EQ(words(std::string(command.arguments)).count("--help"), 0U) << command.name;
    }
}

TEST(PackagedCommandLists, ManPageNamesEveryCommandAndOption) {
    const std::string page = packaged("velto-config.1.in");
    const std::string synopsis = manSection(page, "SYNOPSIS");
    const std::string commands = manSection(page, "COMMANDS");
    const std::string options = manSection(page, "OPTIONS");
    // A section that is not found stops the test here, instead of giving one failure for every
    // command and option below.
    ASSERT_FALSE(synopsis.empty());
    ASSERT_FALSE(commands.empty());
    ASSERT_FALSE(options.empty());
    for (const cli::Command& command : cli::AllCommands()) {
        EXPECT_NE(synopsis.find("\n.B " + roff(command.name) + "\n"), std::string::npos) << command.name;
        // The match covers only the start of the line, as arguments may follow the command's name
        // there, whereas in the synopsis the name must fill its line.
        const bool described = commands.find(".TP\n.B " + roff(command.name)) != std::string::npos ||
                               commands.find(".TP\n.BI " + roff(command.name)) != std::string::npos;
        EXPECT_TRUE(described) << command.name;
        for (const cli::OptionDefinition& option : command.options) {
            EXPECT_TRUE(names(options, roff(option.name))) << command.name << " " << option.name;
        }
    }
    EXPECT_NE(options.find(".TP\n.B \\-\\-\n"), std::string::npos) << "the end of options";
}

TEST(PackagedCommandLists, CompletionOffersEveryCommandAndItsOptions) {
    const std::string script = packaged("velto-config.bash-completion");
    // The matches in m point into this string, so it has to outlive them. Every search below
    // reuses m, which is why a result is copied or compared before the next one.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(_velto_config_commands="([^"]*)\")")));
    std::set<std::string> tableCommands;
    for (const cli::Command& command : cli::AllCommands()) {
        tableCommands.emplace(command.name);
    }
    EXPECT_EQ(words(m[1].str()), tableCommands);

    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(local write="([^"]*)\")")));
    const std::string write = m[1].str();
    // The arms of `case $1 in` in _velto_config_options_of: "set) echo "..." ;;".
    std::map<std::string, std::set<std::string>> offered;
    // Group 1 is the names of the arm and group 2 the list it echoes. Each match takes the line
    // break before its arm and none after it, so arms on neighbouring lines are all found.
    const std::regex arm(R"re(\n\s*([a-z| -]+)\) echo "([^"]*)" ;;)re");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), arm); it != std::sregex_iterator();
         ++it) {
        std::string list = (*it)[2].str();
        // The script's shared list is put in as the shell would do it; 6 is the length of
        // "$write".
        if (const auto at = list.find("$write"); at != std::string::npos) {
            list.replace(at, 6, write);
        }
        // An arm can serve several commands: "a|b" becomes "a b", and both names get the same
        // list.
        for (const std::string& command :
             words(std::regex_replace((*it)[1].str(), std::regex(R"(\|)"), " "))) {
            offered[command] = words(list);
        }
    }
    for (const cli::Command& command : cli::AllCommands()) {
        // A command without an arm gets an empty set from operator[], which is right for one that
        // has no options and a failure for one that has some.
        EXPECT_EQ(offered[std::string(command.name)], optionsOf(command)) << command.name;
    }
    // What every command is offered besides its own options.
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"re(    esac\n    echo "([^"]*)")re")));
    EXPECT_EQ(words(m[1].str()), (std::set<std::string>{"--help", "--"}));

    // Options whose value is a file or something else: every option of the table that takes one.
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(_velto_config_file_options="([^"]*)\")")));
    std::set<std::string> valued = words(m[1].str());
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(_velto_config_value_options="([^"]*)\")")));
    // The two lists are joined because the table only says that an option takes a value, not
    // whether the value is a file.
    valued.merge(words(m[1].str()));
    std::set<std::string> tableValued;
    for (const cli::Command& command : cli::AllCommands()) {
        for (const cli::OptionDefinition& option : command.options) {
            if (option.takesValue) {
                tableValued.emplace(option.name);
            }
        }
    }
    EXPECT_EQ(valued, tableValued);
}

} // namespace
} // namespace velto
