/*
 * Turns a command line into one call of a command and its outcome into messages and an exit code.
 * RunCommandLine collects options given before the command name, finds the command and passes it
 * the joined arguments; the command then calls ParseArgs and one of the key installers itself.
 * Errors travel as exceptions: UsageError ends with 2, ExitError with its own code, others with 1.
 * Misspelt names go through NearestNames for a suggestion. The installed keys are shared state, so
 * the warning about the key file is printed only after the command has run or failed.
 */
#include "cli/Cli.h"

#include "cli/EditResult.h"
#include "platform/Files.h"
#include "protection/Errors.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>
#include <numeric>

namespace velto::cli {

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a usage error.
void printUsage(std::span<const Command> commands, std::ostream& os) {
    os << "usage: velto-config <command> [options]\n\ncommands:\n";
    // The argument lists are long: each summary goes on a line of its own below its command.
    for (const Command& c : commands) {
        os << "  " << c.name;
        if (!c.arguments.empty()) {
            os << " " << c.arguments;
        }
        os << "\n      " << c.summary << "\n";
    }
    os << "\nOptions may also come before the command. After -- every argument is a file or value, even\n"
          "one that starts with \"-\".\n"
          "Secret values are read from stdin or a file, never from the command line.\n"
          "Key file: --keys FILE, else $VELTO_KEYS_FILE, else velto-keys.conf next to the program,\n"
          "else "
       << platform::Utf8FromPath(SystemKeyFile())
       << ".\n"
          "velto-config --version prints the version.\n";
}

// A key file that others can read still works, but the administrator hears of it, as from ssh.
void warnAboutKeyFile(std::ostream& err) {
    if (const auto warning = InstalledKeyFileWarning()) {
        err << "warning: " << KeyFileWarningMessage(*warning) << "\n";
    }
}

// A message may break its lines with a bare CR; on a terminal that would overwrite the
// first line, so it is written as a line feed.
std::string asLines(std::string_view message) {
    std::string text(message);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR that is followed by LF is left alone, since the pair already breaks the line. The
        // size test keeps a CR at the very end from reading past the text.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            text[i] = '\n';
        }
    }
    return text;
}

// Levenshtein distance: the fewest single-character insertions, deletions and substitutions.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the distance table is enough. After round i, row[j] is the distance between the
    // first i characters of a and the first j of b; at the start it is j, as j insertions build b
    // from nothing. Swapped neighbours cost two: `--kyes` is 2 away from `--keys`.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the value up and to the left, which the row has already overwritten when the next
        // column needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of deleting a character of a, inserting one of b, or pairing the two,
            // which is free when they are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown option --kyes", and on its own line what was probably meant. With such a guess the
// usage text is left out: the guess says more than the whole list.
UsageError unknownName(std::string_view what, std::string_view typed, std::span<const std::string_view> names,
                       std::string_view hint = {}) {
    const std::vector<std::string_view> nearest = NearestNames(typed, names);
    std::string message = std::string(what) + " " + std::string(typed);
    // The hint is used only when there is no guess to offer.
    if (nearest.empty()) {
        return UsageError(message + std::string(hint));
    }
    message += "\ndid you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        if (i > 0) {
            // Three names read "`x`, `y` or `z`".
            message += i + 1 == nearest.size() ? " or " : ", ";
        }
        message += "`" + std::string(nearest[i]) + "`";
    }
    return UsageError(message + "?", false);
}

// "-1", "-0.5": a value, since no option is named like that.
bool isNegativeNumber(std::string_view arg) {
    // The digit is looked for after the sign, or after the point in "-.5". The length is tested
    // before anything is indexed, so "-" and an empty argument are simply no numbers.
    const std::size_t digit = arg.size() > 2 && arg[1] == '.' ? 2 : 1;
    return arg.size() > digit && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[digit])) != 0;
}

bool isOptionWord(std::string_view arg) {
    // A lone "-" is no option but an ordinary argument. "--" does count as one, so callers must
    // handle it before looking up a name.
    return arg.size() >= 2 && arg[0] == '-' && !isNegativeNumber(arg);
}

// The option as named before any "=value".
std::string_view optionName(std::string_view arg) {
    // "--keys=a=b" is cut at the first "=". Words with a single dash are not split.
    return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
}

const OptionDefinition* findOption(std::span<const OptionDefinition> options, std::string_view name) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const OptionDefinition& o) { return o.name == name; });
    return it == options.end() ? nullptr : &*it;
}

std::vector<std::string_view> optionNames(std::span<const OptionDefinition> options) {
    std::vector<std::string_view> names;
    for (const OptionDefinition& o : options) {
        // Without this, a repeated name would be offered twice in a suggestion.
        if (std::find(names.begin(), names.end(), o.name) == names.end()) {
            names.push_back(o.name);
        }
    }
    return names;
}

// Every option of any command, once; a name takes a value for every command or for none.
std::vector<OptionDefinition> everyOption(std::span<const Command> commands) {
    std::vector<OptionDefinition> options;
    for (const Command& c : commands) {
        for (const OptionDefinition& o : c.options) {
            if (findOption(options, o.name) == nullptr) {
                options.push_back(o);
            }
        }
    }
    return options;
}

} // namespace

// Two passes. The first keeps the names with the smallest distance, at most two edits, and all
// that tie for it. Only if there are none does the second look for names that begin with what was
// typed: with `check` and `diff` to choose from, "d" is three edits from `diff` but still finds
// it.
std::vector<std::string_view> NearestNames(std::string_view typed, std::span<const std::string_view> names) {
    constexpr std::size_t kFarthest = 2;
    std::vector<std::string_view> nearest;
    std::size_t best = kFarthest + 1;
    for (const std::string_view name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (distance > kFarthest) {
            continue;
        }
        // A closer name drops the ones gathered so far; one at the same distance joins them below.
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best) {
            nearest.push_back(name);
        }
    }
    if (!nearest.empty()) {
        return nearest;
    }
    std::vector<std::string_view> extending;
    for (const std::string_view name : names) {
        // Every name starts with an empty text, so an empty word must not match here.
        if (!typed.empty() && name.starts_with(typed)) {
            extending.push_back(name);
        }
    }
    // An abbreviation that fits several names suggests nothing.
    return extending.size() == 1 ? extending : std::vector<std::string_view>{};
}

// An option that takes no value is stored with an empty text, so a missing result always means
// that it was not given.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    const auto it = options.find(name);
    if (it == options.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Sorts the arguments into options and positionals and throws UsageError at the first one that
// doesn't fit. The number of positionals is judged last, so a bad option is reported before a
// missing file.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionDefinition> options,
                     std::size_t minPositionals, std::size_t maxPositionals) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !isOptionWord(arg)) {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string name(optionName(arg));
        std::optional<std::string> inlineValue;
        // "--keys=" has 7 characters and its name 6, so it carries an empty value, which differs
        // from having none.
        if (name.size() < arg.size()) {
            inlineValue = arg.substr(name.size() + 1);
        }
        const OptionDefinition* matched = findOption(options, name);
        if (matched == nullptr) {
            const std::vector<std::string_view> names = optionNames(options);
            throw unknownName("unknown option", name, names,
                              name.starts_with("--") ? ""
                                                     : " (an argument that starts with \"-\" goes after --)");
        }
        // RunCommandLine puts early options into the same list, so `--keys K show --keys L F` is
        // refused here too.
        if (parsed.has(name)) {
            throw UsageError("option " + name + " given twice");
        }
        if (!matched->takesValue) {
            if (inlineValue) {
                throw UsageError("option " + name + " takes no value");
            }
            parsed.options.emplace(name, "");
        } else if (inlineValue) {
            parsed.options.emplace(name, *inlineValue);
        } else if (i + 1 < args.size()) {
            // Whatever follows is the value, "-1" or "-" too: the option's own check judges it.
            parsed.options.emplace(name, args[++i]);
        } else {
            throw UsageError("option " + name + " needs a value");
        }
    }
    if (parsed.positionals.size() < minPositionals) {
        throw UsageError("missing argument");
    }
    if (parsed.positionals.size() > maxPositionals) {
        // The first one too many: with a maximum of 1, "A B" names B.
        throw UsageError("unexpected argument " + parsed.positionals[maxPositionals]);
    }
    return parsed;
}

void InstallKeysFromOptions(const ParsedArgs& args) {
    std::optional<std::filesystem::path> option;
    if (const auto keys = args.value(kKeysOption.name)) {
        option = platform::PathFromUtf8(*keys);
    }
    InstallKeysFromFile(option, kKeysOption.name);
}

// For commands that can do without keys: false when no key file is found, an exception when the
// one found is refused. The file is located first because installing alone would not tell these
// two cases apart here.
bool InstallKeysIfFound(const ParsedArgs& args) {
    std::optional<std::filesystem::path> option;
    if (const auto keys = args.value(kKeysOption.name)) {
        option = platform::PathFromUtf8(*keys);
    }
    const auto file = LocateKeyFile(option);
    if (!file) {
        InstallKeysFromFile(std::nullopt, kKeysOption.name); // records why protected values can't be used
        return false;
    }
    // Installed through the same path as every other command, so an open key file is warned about.
    if (!InstallKeysFromFile(*file)) {
        InstalledKeys(); // throws why the file was refused
    }
    return true;
}

std::string WithoutTrailingLineBreak(std::string text) {
    // The pair is tested first, since a text ending in it also ends in LF and would keep its CR.
    // Just one break goes: "a\n\n" becomes "a\n".
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

std::string ReadInputValue(std::istream& in) {
    // Reads to the end of the input, so line breaks inside the value are kept.
    return WithoutTrailingLineBreak({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

int RunCommandLine(std::span<const Command> commands, int argc, const char* const* argv, std::istream& in,
                   std::ostream& out, std::ostream& err, bool stdinIsTerminal) {
    // The program name is skipped, unless argc is 0 and there is none to skip.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        printUsage(commands, out);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "velto-config " << VELTO_VERSION << "\n";
        return 0;
    }
    // Stays null until the name is recognised; the usage handler uses that to choose between one
    // command's usage and the full list.
    const Command* command = nullptr;
    // Set only once the command is known, so earlier failures are told on stderr alone.
    bool jsonErrors = false;
    // A script that asked for JSON reads its failure from stdout too; the text on stderr stays.
    auto reportJson = [&](const std::exception& e) {
        if (jsonErrors) {
            WriteErrorJson(out, e);
            // Sends the JSON out before the text goes to stderr.
            out.flush();
        }
    };
    try {
        // Options before the command name are the command's own, given early: `--keys K show F`.
        const std::vector<OptionDefinition> allOptions = everyOption(commands);
        std::vector<std::string> early;
        std::size_t at = 0;
        while (at < args.size() && isOptionWord(args[at])) {
            if (args[at] == "--") {
                ++at;
                break;
            }
            if (args[at] == "--help" || args[at] == "-h") {
                printUsage(commands, out);
                return 0;
            }
            const std::string_view name = optionName(args[at]);
            const OptionDefinition* option = findOption(allOptions, name);
            if (option == nullptr) {
                const std::vector<std::string_view> names = optionNames(allOptions);
                throw unknownName("unknown option", name, names);
            }
            early.push_back(args[at++]);
            // Equal lengths mean there was no "=value", so the next argument is the value and must
            // not be taken for the command: `--keys K` consumes two arguments, `--keys=K` one.
            if (option->takesValue && name.size() == early.back().size()) {
                if (at == args.size()) {
                    throw UsageError("option " + std::string(name) + " needs a value");
                }
                early.push_back(args[at++]);
            }
        }
        // Reached with no arguments at all or with nothing but options.
        if (at == args.size()) {
            throw UsageError("no command given");
        }
        for (const Command& c : commands) {
            if (c.name == args[at]) {
                command = &c;
            }
        }
        if (command == nullptr) {
            std::vector<std::string_view> names;
            for (const Command& c : commands) {
                names.push_back(c.name);
            }
            throw unknownName("unknown command", args[at], names);
        }
        // Drops the early options with the command name. For `--keys K show F`, at is 2, so three
        // arguments go and F remains.
        args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at + 1));
        // Tested before the early options come back, so they don't hide a request for help that
        // stands alone after the command.
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            out << "usage: velto-config " << command->name << " " << command->arguments << "\n  "
                << command->summary << "\n";
            return 0;
        }
        // Placed in front, because after a "--" among the command's own arguments they would
        // become positionals.
        args.insert(args.begin(), early.begin(), early.end());
        if (command->reportsJson) {
            // Searched for as plain text before any parsing, so that even a parse error can be
            // reported as JSON. After "--" the same word is only a value.
            const auto end = std::find(args.begin(), args.end(), "--");
            jsonErrors = std::find(args.begin(), end, kJsonResultOption.name) != end;
        }
        CommandContext context{std::move(args), in, out, err, stdinIsTerminal};
        const int code = command->run(context);
        // Must follow the run, since the command itself installs the keys.
        warnAboutKeyFile(err);
        // Output that never arrived (a full disk, a closed pipe) is a failed operation.
        if (!out.flush()) {
            err << "error: writing the output failed\n";
            // Replaces the command's own code, even a 0.
            return 1;
        }
        return code;
    } catch (const UsageError& e) {
        reportJson(e);
        warnAboutKeyFile(err);
        err << "velto-config: " << e.what() << "\n";
        // A message that says what was meant needs no usage text after it.
        if (e.ShowsUsage() && command != nullptr) {
            err << "usage: velto-config " << command->name << " " << command->arguments << "\n";
        } else if (e.ShowsUsage()) {
            printUsage(commands, err);
        }
        return 2;
    } catch (const ExitError& e) {
        reportJson(e);
        warnAboutKeyFile(err);
        err << "error: " << asLines(e.what()) << "\n";
        // Lets a command choose its code, as diff does with 2 for trouble.
        return e.code();
    } catch (const std::exception& e) {
        reportJson(e);
        warnAboutKeyFile(err);
        err << "error: " << asLines(e.what()) << "\n";
        return 1;
    }
}

} // namespace velto::cli
