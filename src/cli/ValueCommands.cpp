/*
 * Three commands that each convert one value from stdin and print the result on stdout: one
 * encrypts, one decrypts, one decodes the legacy form. All parse their options, install the keys
 * and only then read the value, because the conversion relies on the installed keys. Clear text is
 * held in a SecretText or scrubbed by hand once printed.
 */
#include "cli/ValueCommands.h"

#include "cli/FileInputOutput.h"
#include "cli/SecretInput.h"
#include "protection/ConfigProfile.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"

#include <botan/mem_ops.h>

#include <istream>
#include <ostream>

namespace velto::cli {

namespace {

constexpr OptionDefinition kEncryptOptions[] = {{"--allow-empty", false}, kKeysOption};
constexpr OptionDefinition kKeysOnly[] = {kKeysOption};

int encryptValue(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kEncryptOptions);
    // Has to precede the check of the characters below, which depends on the installed keys: their
    // code page is the one the error names.
    InstallKeysFromOptions(args);
    // An empty value is nearly always a pipe that brought nothing; on a terminal the value is
    // asked for twice without echo.
    const SecretText value = ReadSecret(context, "Value to encrypt: ", args.has("--allow-empty"));
    // Encryption would store such characters as "?", silently changing the secret.
    if (!IsRepresentableInAnsiCodePage(value.get())) {
        throw EEncodingError("Cannot encrypt the value: it contains characters that the code page " +
                             InstalledKeys()->ansiCodePage + " cannot store");
    }
    context.out << EncryptConfigValue(value.get()) << "\n";
    return 0;
}

int decryptValue(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kKeysOnly);
    InstallKeysFromOptions(args);
    const SecretText text(ReadInputValue(context.in));
    std::string value = DecryptConfigValue(text.get());
    // The line break is added to the value, so a value that itself ends in one prints two.
    context.out << value << "\n";
    // An explicit step, since value is a plain string; it must stay behind the last use of value.
    Botan::secure_scrub_memory(value.data(), value.size());
    return 0;
}

// Follows decryptValue step for step except for the decoder, so a change to how input is read or
// scrubbed concerns both.
int decodeLegacy(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kKeysOnly);
    InstallKeysFromOptions(args);
    const SecretText text(ReadInputValue(context.in));
    std::string value = TEncryptTools::DecodeString(text.get(), false);
    context.out << value << "\n";
    Botan::secure_scrub_memory(value.data(), value.size());
    return 0;
}

} // namespace

// constinit makes the compiler insist on constant initialization, so the command is complete
// before any dynamic initialization runs, whatever the order of the source files.
constinit const Command kEncryptValueCommand{"encrypt-value",
                                             "[--allow-empty] [--keys FILE]",
                                             "encrypt the value on stdin for the configuration file",
                                             encryptValue,
                                             kEncryptOptions,
                                             false};
constinit const Command kDecryptValueCommand{
    "decrypt-value", "[--keys FILE]", "decrypt the encrypted value text on stdin",
    decryptValue,    kKeysOnly,       false};
constinit const Command kDecodeLegacyCommand{
    "decode-legacy", "[--keys FILE]", "decode the legacy value (file versions below 3) on stdin",
    decodeLegacy,    kKeysOnly,       false};

} // namespace velto::cli
