#pragma once

// Secret values given to a command: asked for on the terminal without echo, or read from stdin or
// a file, bounded, and scrubbed from memory when done with.

#include "cli/Cli.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace velto::cli {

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
// also when an interrupting signal ends the program (see InstallInterruptHandlers in cli/Interrupts.h).
std::string PromptWithoutEcho(CommandContext& context, std::string_view prompt);

} // namespace velto::cli
