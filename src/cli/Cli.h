#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velto::cli {

// A wrong command line: unknown command or option, missing or surplus argument. Exit code 2.
// One that already says what was probably meant is not followed by the usage text.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message, bool showsUsage = true)
        : std::runtime_error(message), FShowsUsage(showsUsage) {}
    bool ShowsUsage() const { return FShowsUsage; }

private:
    bool FShowsUsage;
};

// A failed operation with an exit code of its own, such as diff's 2 ("trouble", as diff(1) says).
// Reported as "error: <message>" like any failure.
class ExitError : public std::runtime_error {
public:
    ExitError(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    int code() const { return FCode; }

private:
    int FCode;
};

struct CommandContext {
    std::vector<std::string> args; // what follows the command name
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool stdinIsTerminal = false; // secrets are then asked for without echo
};

struct OptionDefinition {
    std::string_view name; // "--keys"
    bool takesValue;
};

// One row of the program's command table.
struct Command {
    std::string_view name;
    std::string_view arguments; // shown after the name in the usage text
    std::string_view summary;
    int (*run)(CommandContext& context);
    // Every option the command takes: its run parses with them, and the dispatcher uses them to
    // accept options given before the command name.
    std::span<const OptionDefinition> options;
    // With --json its errors go to stdout as well, as {"error": {"code", "message"}}.
    bool reportsJson = false;
};

// Runs the command that argv names: 0 on success, 1 with "error: <message>" on stderr when the
// operation fails, 2 with the usage text on stderr for a wrong command line. A command may
// return other codes of its own (apply --check, diff). Options may come before the command name
// when that command takes them.
int RunCommandLine(std::span<const Command> commands, int argc, const char* const* argv, std::istream& in,
                   std::ostream& out, std::ostream& err, bool stdinIsTerminal = false);

struct ParsedArgs {
    std::map<std::string, std::string, std::less<>> options; // flags map to ""
    std::vector<std::string> positionals;

    bool has(std::string_view name) const { return options.find(name) != options.end(); }
    std::optional<std::string> value(std::string_view name) const;
};

// Throws UsageError for an unknown option (naming the nearest one when it is close), an option
// without its value, or a positional count outside [minPositionals, maxPositionals]. An option's
// value may start with "-"; so may a positional that is a number ("-1"). After "--" every
// argument is a positional.
ParsedArgs ParseArgs(const std::vector<std::string>& args, std::span<const OptionDefinition> options,
                     std::size_t minPositionals = 0, std::size_t maxPositionals = 0);

// The names a mistyped one most likely meant: those within two edits of it, else the one name it
// is a prefix of; empty when nothing is that close.
std::vector<std::string_view> NearestNames(std::string_view typed, std::span<const std::string_view> names);

// The --keys option every command that touches protected values accepts.
inline constexpr OptionDefinition kKeysOption{"--keys", true};

// Installs the process keys from --keys, else $VELTO_KEYS_FILE, else velto-keys.conf next to
// the program. A failure is recorded and reported by the first use of a protected value.
void InstallKeysFromOptions(const ParsedArgs& args);

// As InstallKeysFromOptions, for commands that can do without keys: false when no key file is named and
// none lies next to the program. A key file that is named but missing or invalid throws.
bool InstallKeysIfFound(const ParsedArgs& args);

// All of stdin with exactly one trailing "\n" or "\r\n" removed.
std::string ReadInputValue(std::istream& in);
// The text with exactly one trailing "\n" or "\r\n" removed.
std::string WithoutTrailingLineBreak(std::string text);

} // namespace velto::cli
