/*
 * Prints a configuration file as JSON, or loads one and saves it again in the current version.
 * Both commands parse their options, see to the keys and load into a fresh configuration. Showing
 * can go on without keys, with protected values absent or as fingerprints of their stored texts,
 * whereas converting takes a lock before the load, runs the refusals on what was loaded and only
 * then saves. The save's result decides what the conversion reports, as text or as JSON.
 */
#include "cli/FileCommands.h"

#include "cli/EditChecks.h"
#include "cli/EditResult.h"
#include "cli/FileInputOutput.h"
#include "cli/SecretInput.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"

#include <ostream>

namespace velto::cli {

namespace {

constexpr OptionDefinition kShowOptions[] = {
    {"--show-secrets", false}, {"--fingerprints", false}, kKeysOption};
constexpr OptionDefinition kConvertOptions[] = {kOutputOption,  kForceOption,      kWaitOption,
                                                kBackupsOption, kJsonResultOption, kKeysOption};

// The form of the protected values is settled before the load, since without keys the load has to
// skip decoding them. The notes go to stderr, so stdout holds nothing but the JSON.
int show(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kShowOptions, 1, 1);
    if (args.has("--show-secrets") && args.has("--fingerprints")) {
        throw UsageError("--show-secrets and --fingerprints exclude each other");
    }
    TProtectedForm form = args.has("--show-secrets")   ? TProtectedForm::Clear
                          : args.has("--fingerprints") ? TProtectedForm::Fingerprint
                                                       : TProtectedForm::Hidden;
    TLoadOptions options;
    // Missing keys are no failure here unless secrets were asked for. The form then drops to one
    // that needs no keys: Fingerprint becomes StoredTextFingerprint, and the default Hidden
    // becomes Absent.
    if (!InstallKeysIfFound(args)) {
        // Showing a secret needs the keys: say why there are none.
        if (form == TProtectedForm::Clear) {
            InstalledKeys();
        }
        options.protectedValues = TProtectedValues::Skip;
        // The stored texts still tell a change (git's textconv compares what this prints).
        form = form == TProtectedForm::Fingerprint ? TProtectedForm::StoredTextFingerprint
                                                   : TProtectedForm::Absent;
    }
    // A configuration of its own, so nothing of an earlier load shows through.
    TRestServerConfiguration configuration;
    const TLoadReport report = LoadFile(configuration, args.positionals[0], options);
    WriteConfigurationJson(context.out, configuration, report.changed, form);
    if (form == TProtectedForm::Absent) {
        context.err << "note: no key file found, so the protected values (" << ProtectedFieldNames()
                    << ") are shown as null\n";
    }
    if (form == TProtectedForm::StoredTextFingerprint) {
        context.err << "note: no key file found, so the protected values (" << ProtectedFieldNames()
                    << ") are shown as fingerprints of their stored texts, which change with the "
                       "keys and the version of the file too\n";
    }
    return 0;
}

// The order matters: options and keys are settled before the lock, the lock is taken before the
// load, and both refusals come before the save, so a refused conversion leaves the output as it
// was.
int convert(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, kConvertOptions, 1, 1);
    const bool json = JsonResultWanted(args);
    InstallKeysFromOptions(args);
    const std::string input = args.positionals[0];
    // Without --output the file is converted in place.
    const std::string output = args.value(kOutputOption.name).value_or(input);
    // Must exist before the load and live until the save: it notes the file's identity, and a
    // change made between the two could otherwise be overwritten unnoticed.
    const EditLock lock(input, args, context);
    TRestServerConfiguration configuration;
    const TLoadReport loaded = LoadFile(configuration, input);
    TEditResult result{output};
    // Corrections made while loading are the only changes a conversion has to list.
    result.changes = CorrectionChanges(loaded);
    // A conversion changes no value; the checks run as for every edit, to keep it that way.
    const TEditChecks checks(configuration, loaded, input);
    RefuseUnreadableValues(configuration, args);
    result.findings = RefuseNewProblems(checks, configuration, args, context);
    // Read before the save, because the report needs the version the file came with beside the one
    // it has afterwards.
    const std::int32_t versionRead = configuration.Version();
    // Asked before the save, because the answer depends on whether the output exists. After
    // writing a new file it would exist, and a backup would be reported that was never made.
    const std::optional<std::string> backup = BackupBeforeSave(output, args);
    const TSaveResult saved = SaveTo(configuration, output, context, lock);
    if (json) {
        // An unchanged file gives false for both, and its backup stays null even though a name was
        // worked out above.
        result.changed = result.written = saved == TSaveResult::Written;
        if (result.written) {
            result.backup = backup;
        }
        WriteEditResult(context.out, result);
        return 0;
    }
    // With --output - the configuration itself is on stdout, so these lines go to stderr.
    std::ostream& report = ReportStream(output, context);
    for (const TFieldChange& change : result.changes) {
        report << ChangeText(change) << "\n";
    }
    if (saved == TSaveResult::Unchanged) {
        report << "Nothing to change in " << OutputName(output) << "; nothing written\n";
        return 0;
    }
    const std::size_t entries = configuration.ConfigList().Count();
    // The version is read again after the save. With one entry the line reads "1 entry", with two
    // "2 entries".
    report << "Wrote " << OutputName(output) << ": version " << configuration.Version() << ", " << entries
           << (entries == 1 ? " entry" : " entries");
    // A file read as version 2 gets this addition, one read as version 3 does not.
    if (versionRead < 3) {
        // Every protected value of the file now has the encrypted form.
        const std::size_t converted = ProtectedValueCount(entries);
        report << "; " << converted << (converted == 1 ? " protected value" : " protected values")
               << " converted from version " << versionRead;
    }
    report << "\n";
    return 0;
}

} // namespace

// constinit makes the compiler reject a command that would need setup at run time, so other files
// can use it during their own static initialization.
constinit const Command kShowCommand{"show",
                                     "FILE [--show-secrets | --fingerprints] [--keys FILE]",
                                     "print a configuration file as JSON",
                                     show,
                                     kShowOptions,
                                     false};
constinit const Command kConvertCommand{
    "convert",
    "FILE [--output OUT|-] [--force] [--wait S] [--backups N] [--json] [--keys FILE]",
    "load a configuration file and save it in the current version",
    convert,
    kConvertOptions,
    true};

} // namespace velto::cli
