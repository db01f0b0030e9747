#include "cli/Cli.h"

#include "platform/Files.h"
#include "protection/Errors.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <algorithm>
#include <iostream>
#include <iterator>

namespace velto::cli {

namespace {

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
    os << "\nSecret values are read from stdin or a file, never from the command line.\n"
          "Key file: --keys FILE, else $VELTO_KEYS_FILE, else velto-keys.conf next to the program,\n"
          "else "
       << platform::Utf8FromPath(SystemKeyFile())
       << ".\n"
          "velto-config --version prints the version.\n";
}

// A key file that others can read still works, but the administrator hears of it, as from ssh.
void warnAboutKeyFile(std::ostream& err) {
    if (const auto warning = InstalledKeyFileWarning()) {
        err << "warning: " << *warning << "\n";
    }
}

// A message may break its lines with a bare CR; on a terminal that would overwrite the
// first line, so it is written as a line feed.
std::string asLines(std::string_view message) {
    std::string text(message);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            text[i] = '\n';
        }
    }
    return text;
}

} // namespace

std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    const auto it = options.find(name);
    if (it == options.end()) {
        return std::nullopt;
    }
    return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& args, std::initializer_list<OptionDefinition> options,
                     std::size_t minPositionals, std::size_t maxPositionals) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const OptionDefinition* matched = nullptr;
        for (const OptionDefinition& o : options) {
            if (o.name == name) {
                matched = &o;
            }
        }
        if (matched == nullptr) {
            throw UsageError("unknown option " + name);
        }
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
            parsed.options.emplace(name, args[++i]);
        } else {
            throw UsageError("option " + name + " needs a value");
        }
    }
    if (parsed.positionals.size() < minPositionals) {
        throw UsageError("missing argument");
    }
    if (parsed.positionals.size() > maxPositionals) {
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
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

std::string ReadInputValue(std::istream& in) {
    return WithoutTrailingLineBreak({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

int RunCommandLine(std::span<const Command> commands, int argc, const char* const* argv, std::istream& in,
                   std::ostream& out, std::ostream& err, bool stdinIsTerminal) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        printUsage(commands, out);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "velto-config " << VELTO_VERSION << "\n";
        return 0;
    }
    const Command* command = nullptr;
    try {
        if (args.empty()) {
            throw UsageError("no command given");
        }
        for (const Command& c : commands) {
            if (c.name == args[0]) {
                command = &c;
            }
        }
        if (command == nullptr) {
            throw UsageError("unknown command " + args[0]);
        }
        args.erase(args.begin());
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            out << "usage: velto-config " << command->name << " " << command->arguments << "\n  "
                << command->summary << "\n";
            return 0;
        }
        CommandContext context{std::move(args), in, out, err, stdinIsTerminal};
        const int code = command->run(context);
        warnAboutKeyFile(err);
        // Output that never arrived (a full disk, a closed pipe) is a failed operation.
        if (!out.flush()) {
            err << "error: writing the output failed\n";
            return 1;
        }
        return code;
    } catch (const UsageError& e) {
        warnAboutKeyFile(err);
        err << "velto-config: " << e.what() << "\n";
        if (command != nullptr) {
            err << "usage: velto-config " << command->name << " " << command->arguments << "\n";
        } else {
            printUsage(commands, err);
        }
        return 2;
    } catch (const ExitError& e) {
        warnAboutKeyFile(err);
        err << "error: " << asLines(e.what()) << "\n";
        return e.code();
    } catch (const std::exception& e) {
        warnAboutKeyFile(err);
        err << "error: " << asLines(e.what()) << "\n";
        return 1;
    }
}

} // namespace velto::cli
