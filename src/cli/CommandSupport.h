#pragma once

// What the commands that load, change and save a configuration file share.

#include "cli/Cli.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigurationData.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace velto::cli {

// The options of every command that writes a file.
inline constexpr OptionSpec kOutputOption{"--output", true};
inline constexpr OptionSpec kForceOption{"--force", false};
inline constexpr OptionSpec kWaitOption{"--wait", true};
inline constexpr OptionSpec kBackupsOption{"--backups", true};
inline constexpr int kDefaultWaitSeconds = 10;

// What a command that edits a file in place holds from before its load to its save: the file's
// lock, so that another writer waits (up to --wait seconds, saying so once on stderr), and the
// file as it was before the load, so that the save refuses a file someone else has changed
// meanwhile. With --output elsewhere it holds nothing: the input is only read.
class EditLock {
public:
    EditLock(const std::string& input, const ParsedArgs& args, CommandContext& context);

    const std::string& Input() const { return FInput; }
    const ParsedArgs& Args() const { return FArgs; }

private:
    std::string FInput;
    const ParsedArgs& FArgs;
    std::optional<TFileLock> FLock;
    std::optional<TFileIdentity> FIdentity;

    friend TSaveResult SaveTo(TRestServerConfiguration& configuration, const std::string& output,
                              CommandContext& context, const EditLock& lock);
};

// Loads the file into the configuration. A folder, an empty file and a file that is not
// well-formed get a message that names the file (and the line and column where the parser gives
// them); other failures keep the load's own message.
TLoadReport LoadFile(TRestServerConfiguration& configuration, const std::string& path,
                     const TLoadOptions& options = {});

// Refuses (EArgumentException) to save protected values that a legacy file gave as unreadable
// text, unless forced; the message names the places, never the values.
void RefuseUnreadableLegacyValues(const TRestServerConfiguration& configuration, bool force);

// Writes the configuration where --output says ("-": stdout), by default over the locked input. A
// file that already holds exactly this content is left alone. Over the input, the save refuses a
// file changed since the load; any file that is read-only is refused too; --force writes anyway.
// Another output is locked for the save itself.
TSaveResult SaveTo(TRestServerConfiguration& configuration, const std::string& output,
                   CommandContext& context, const EditLock& lock);

// How messages name where a save went: "\"FILE\"", or stdout for "-".
inline std::string OutputName(const std::string& output) {
    return output == "-" ? "stdout" : "\"" + output + "\"";
}

// Where messages about a save go: stderr when the file itself goes to stdout.
inline std::ostream& ReportStream(const std::string& output, CommandContext& context) {
    return output == "-" ? context.err : context.out;
}

// A clear secret held for one command, scrubbed when it goes.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string value) : FValue(std::move(value)) {}
    ~SecretText();
    SecretText(SecretText&& other) noexcept : FValue(std::move(other.FValue)) {}
    SecretText& operator=(SecretText&&) = delete;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const std::string& get() const { return FValue; }

private:
    std::string FValue;
};

// The most that stdin or a file given for a secret may hold. A value is a line or two; reading
// on would let a wrong file or an endless pipe fill the memory with copies of a secret.
inline constexpr std::size_t kMaxSecretInput = 64 * 1024;

// What stdin may hold for a secret when it is not a terminal: the one line of a value that is
// stored (see OneLine), or all of it (encrypt-value encrypts exactly what it is given).
enum class TSecretInput { AllOfIt, OneLine };

// A secret value: on a terminal asked for twice without echo (like passwd; the prompt goes to
// stderr), otherwise read from stdin as `input` says, with one trailing line break removed. Empty
// values are refused unless allowed.
SecretText ReadSecret(CommandContext& context, std::string_view prompt, bool allowEmpty,
                      TSecretInput input = TSecretInput::AllOfIt);

// All of stdin, at most kMaxSecretInput bytes (more is refused before it is read), with one
// trailing line break removed.
SecretText ReadSecretInput(std::istream& in);

// All of a file given for a value (--value-file, --credentials-file): a regular file, a pipe or
// a device such as /dev/stdin, bounded and with one trailing line break removed as stdin is.
SecretText ReadSecretFile(const std::string& path);

// The first line of an input that holds one value. Empty lines after it are passed over (a
// trailing line break more); anything else there is refused, since `pass show` and the like print
// more than the secret and storing all of it would be wrong without a word.
SecretText OneLine(const SecretText& text);

// Asks for a line on the terminal without echo; the terminal's settings come back afterwards,
// also when an interrupting signal ends the program (see InstallInterruptHandlers).
std::string PromptWithoutEcho(CommandContext& context, std::string_view prompt);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of a save in progress and
// end the program with 130, 143, 129 or 131 and a message on stderr, which says whether a save was
// abandoned or had already renamed its new file into place; SIGTSTP at a prompt gives the terminal
// its echo back while the program is stopped.
void InstallInterruptHandlers();

} // namespace velto::cli
