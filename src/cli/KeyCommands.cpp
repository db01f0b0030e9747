/*
 * Encrypts a configuration file's protected values again under another key file. The steps turn on
 * which keys are installed: the new ones are loaded but held back, the current ones are installed
 * to decrypt the file, and its text is produced under them; then the new keys are installed and
 * the text is produced again. Comparing the two texts tells whether the keys make a difference.
 * From there --check compares with the file on disk and returns, while a normal run makes its
 * backup and saves.
 */
#include "cli/KeyCommands.h"

#include "cli/EditChecks.h"
#include "cli/EditCommands.h"
#include "cli/EditResult.h"
#include "cli/FileInputOutput.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "platform/Files.h"
#include "protection/Errors.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <botan/mem_ops.h>

#include <ostream>

namespace velto::cli {

namespace {

constexpr OptionDefinition kNewKeysOption{"--new-keys", true};
constexpr OptionDefinition kCheckOption{"--check", false};
constexpr OptionDefinition kRekeyOptions[] = {kNewKeysOption, kCheckOption,   kOutputOption,     kForceOption,
                                              kWaitOption,    kBackupsOption, kJsonResultOption, kKeysOption};

// The file's text scrubbed when it goes: it is compared with what would be written, and both
// hold the protected values only encrypted, but a legacy file's may be weak.
class ScrubbedText {
public:
    explicit ScrubbedText(std::string text) : FText(std::move(text)) {}
    ~ScrubbedText() { Botan::secure_scrub_memory(FText.data(), FText.size()); }
    ScrubbedText(const ScrubbedText&) = delete;
    ScrubbedText& operator=(const ScrubbedText&) = delete;
    const std::string& get() const { return FText; }

private:
    std::string FText;
};

void warnAbout(const std::optional<TKeyFileWarning>& warning, CommandContext& context) {
    if (warning) {
        context.err << "warning: " << KeyFileWarningMessage(*warning) << "\n";
    }
}

std::string protectedValuesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " protected value" : " protected values");
}

int rekey(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kRekeyOptions, 1, 1);
    const std::optional<std::string> newKeysFile = args.value(kNewKeysOption.name);
    if (!newKeysFile) {
        throw UsageError("--new-keys NEW.conf is needed");
    }
    const bool checkOnly = args.has(kCheckOption.name);
    if (checkOnly && args.has(kOutputOption.name)) {
        throw UsageError("--check writes nothing; it takes no --output");
    }
    const bool json = JsonResultWanted(args);
    // The new key file is read as --keys would be; a bad one stops everything before the file is read.
    const std::filesystem::path newKeysPath(*newKeysFile);
    std::error_code ec;
    // This overload reports a failed look-up through the error code instead of throwing, so a
    // missing path ends in the key file problem below, which names --new-keys as the option at
    // fault.
    if (!std::filesystem::exists(std::filesystem::status(newKeysPath, ec))) {
        TKeyFileProblem problem;
        problem.code = TKeyFileProblemCode::NotFound;
        problem.file = platform::Utf8FromPath(newKeysPath);
        problem.namedBy = kNewKeysOption.name;
        throw EKeyFileError(std::move(problem));
    }
    // Refuses what is not a regular file without reading it, as for --keys.
    KeyMaterial newKeys = LoadKeyFile(newKeysPath);
    const std::optional<TKeyFileWarning> newKeysWarning = KeyFileAccessWarning(newKeysPath);

    // The new keys wait in newKeys until the file is loaded: installed any earlier, they would be
    // used to decrypt values that were encrypted with the current ones.
    InstallKeysFromOptions(args);
    const std::string& input = args.positionals[0];
    const std::string output = args.value(kOutputOption.name).value_or(input);
    std::optional<EditLock> lock;
    if (!checkOnly) {
        // Taken before the file is read and held until the function returns, so that reading,
        // comparing and saving happen under one lock. With --check it stays empty, and that path
        // returns before the lock is dereferenced for SaveTo.
        lock.emplace(input, args, context);
    }
    // Every protected value is decrypted with the current keys here, or the load fails.
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    TEditResult result{checkOnly ? input : output};
    result.changes = CorrectionChanges(loaded);
    // A reference into result, not a copy: the lines printed below and the JSON result list the
    // same changes.
    const std::vector<TFieldChange>& corrections = result.changes;
    const TEditChecks checks(configuration, loaded, input);
    RefuseUnreadableValues(configuration, args);
    result.findings = RefuseNewProblems(checks, configuration, args, context, false, checkOnly);
    // Kept from before the save, because the closing message prints the version again afterwards
    // and mentions a conversion only if this one was below 3.
    const std::int32_t versionRead = configuration.Version();
    const std::size_t entries = configuration.ConfigList().Count();
    // What a save under the current keys would write tells whether the new ones change anything.
    const ScrubbedText underCurrentKeys(configuration.ConfigFileText());

    // Installing the new keys forgets the current key file, and with it the warning about it.
    const std::optional<TKeyFileWarning> currentKeysWarning = InstalledKeyFileWarning();
    warnAbout(currentKeysWarning, context);
    InstallKeys(std::move(newKeys));
    // The same warning for both key files is printed once; if neither has one, nothing is printed.
    if (newKeysWarning != currentKeysWarning) {
        warnAbout(newKeysWarning, context);
    }
    const ScrubbedText underNewKeys(configuration.ConfigFileText());
    // Both texts come from the same configuration with only the change of keys between them, so a
    // difference is put down to the keys.
    const bool keysDiffer = underCurrentKeys.get() != underNewKeys.get();

    // A stream without a buffer discards what is written to it, so with --json the report lines
    // below need no condition of their own.
    std::ostream quiet(nullptr);
    std::ostream& report = json ? quiet : ReportStream(checkOnly ? input : output, context);
    for (const TFieldChange& change : corrections) {
        report << ChangeText(change) << "\n";
    }
    if (checkOnly) {
        // The file's own text is compared here, not the one under the current keys: a file that
        // would be laid out or converted differently counts as changed even when keysDiffer is
        // false.
        const ScrubbedText current(ReadRegularFile(input));
        result.changed = current.get() != underNewKeys.get();
        if (json) {
            WriteEditResult(context.out, result);
        }
        if (!result.changed) {
            report << "\"" << input << "\" already has its protected values encrypted with the new keys; "
                   << "nothing to do\n";
            return 0;
        }
        report << "\"" << input << "\" would change: ";
        report << (keysDiffer
                       ? protectedValuesText(ProtectedValueCount(entries)) + " encrypted with the new keys"
                       : "the new keys encrypt as the current ones do, but it would be saved anew");
        if (versionRead < 3) {
            report << ", converted from version " << versionRead;
        }
        report << "; nothing written\n";
        return kWouldChangeExitCode;
    }
    // The backup has to come before SaveTo replaces the file. Whether the save writes anything is
    // known only afterwards, so the JSON result names the backup only when it did.
    const std::optional<std::string> backup = BackupBeforeSave(output, args);
    const TSaveResult saved = SaveTo(configuration, output, context, *lock);
    if (json) {
        result.changed = result.written = saved == TSaveResult::Written;
        if (result.written) {
            result.backup = backup;
        }
        WriteEditResult(context.out, result);
    }
    if (saved == TSaveResult::Unchanged) {
        report << "Nothing to change in " << OutputName(output) << "; nothing written\n";
        return 0;
    }
    report << "Wrote " << OutputName(output) << ": version " << configuration.Version() << ", " << entries
           << (entries == 1 ? " entry" : " entries");
    // A save can be written for other reasons, such as a conversion or a new output file, so the
    // keys are mentioned only when they changed the text.
    if (keysDiffer) {
        report << "; " << protectedValuesText(ProtectedValueCount(entries)) << " encrypted with the new keys";
    }
    if (versionRead < 3) {
        report << "; converted from version " << versionRead;
    }
    report << "\n";
    return 0;
}

} // namespace

constinit const Command kRekeyCommand{
    "rekey",
    "FILE --new-keys NEW.conf [--check] [--output OUT|-] [--force] [--wait S] [--backups N] [--json] "
    "[--keys FILE]",
    "encrypt every protected value again with the keys of NEW.conf (--check: exit 3 if it would change)",
    rekey,
    kRekeyOptions,
    true};

} // namespace velto::cli
