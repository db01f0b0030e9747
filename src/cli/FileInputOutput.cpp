/*
 * Loads, locks and saves configuration files for the commands, and words the failures so that they
 * name the file or the option that helps. An EditLock is made before LoadFile and handed to
 * SaveTo, which uses the file identity it holds to notice a change by someone else. When the
 * output is another file, the EditLock holds nothing and SaveTo locks that output for the save
 * alone. Number options are read by one function, which refuses bad text as a usage error.
 */
#include "cli/FileInputOutput.h"

#include "config/checks/LegacyValues.h"
#include "config/files/SafeFile.h"
#include "config/xml/XmlParseError.h"
#include "platform/Files.h"
#include "protection/Errors.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

namespace velto::cli {

// Failures other than EXmlError pass through untouched. An XML error is reworded by cause: an
// empty file is named as such, a parse error gets its position, and the rest is rethrown as it
// came.
TLoadReport LoadFile(TRestServerConfiguration& configuration, const std::string& path,
                     const TLoadOptions& options) {
    std::error_code ec;
    const std::filesystem::path file = platform::PathFromUtf8(path);
    if (std::filesystem::is_directory(file, ec)) {
        throw EArgumentException("\"" + path + "\" is a folder, not a configuration file");
    }
    try {
        return configuration.LoadConfiguration(path, options);
    } catch (const EXmlError& e) {
        // The size is looked up only after the parse has failed, and with error codes, so a
        // failing lookup cannot replace the XML error.
        std::error_code sizeError;
        if (std::filesystem::is_regular_file(file, sizeError) &&
            std::filesystem::file_size(file, sizeError) == 0 && !sizeError) {
            throw EXmlError("\"" + path + "\" is empty (" + e.what() + ")");
        }
        const auto* parse = dynamic_cast<const EXmlParseError*>(&e);
        if (parse == nullptr) {
            throw;
        }
        std::string where = "\"" + path + "\"";
        // Line and column are given when the parser could map the error back to the file;
        // otherwise the offset counts bytes of the text as UTF-8, which need not match the bytes
        // on disk.
        if (const auto& position = parse->PositionInFile()) {
            where +=
                ", line " + std::to_string(position->line) + ", column " + std::to_string(position->column);
        } else {
            where += ", at byte " + std::to_string(parse->Offset()) + " of its text as UTF-8";
        }
        throw EXmlError(where + ": " + e.what());
    }
}

void RefuseUnreadableLegacyValues(const TRestServerConfiguration& configuration, bool force) {
    if (force) {
        return;
    }
    const std::vector<TValueLocation> places = UnreadableLegacyValues(configuration);
    if (!places.empty()) {
        throw EArgumentException(UnreadableLegacyValuesMessage(places) +
                                 ". Nothing was saved; give --force to save them as they are");
    }
}

namespace {

// A whole number of an option, within limits.
int countOption(const ParsedArgs& args, const OptionDefinition& option, int fallback, int most) {
    const std::optional<std::string> text = args.value(option.name);
    if (!text) {
        return fallback;
    }
    int value = 0;
    // from_chars stops at the first character that does not fit, so the end is compared too: "12x"
    // yields 12 but is refused. So are "+5", "-1", an empty text and a number too large for int.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size() || value < 0 ||
        value > most) {
        throw UsageError(std::string(option.name) + " takes a whole number from 0 to " +
                         std::to_string(most) + ", not \"" + *text + "\"");
    }
    return value;
}

std::chrono::seconds waitOption(const ParsedArgs& args) {
    // At most a day, 86400 seconds; 0 is allowed.
    return std::chrono::seconds(countOption(args, kWaitOption, kDefaultWaitSeconds, 24 * 3600));
}

std::function<void()> sayWaiting(const std::string& path, std::chrono::seconds wait,
                                 CommandContext& context) {
    // The path and the wait are copied into the function, but the context is held by reference and
    // must outlive it.
    return [&context, path, wait] {
        context.err << "velto-config: waiting for another writer of \"" << path << "\" (up to "
                    << wait.count() << " s)" << std::endl;
    };
}

// Tells the option that would override a refusal, keeping the save's own words.
template <class E> [[noreturn]] void refuseWithHint(const E& refusal, const std::string& hint) {
    // Throws the same type again with its failure details, so callers that tell errors apart by
    // type, such as ErrorCode, still can.
    throw E(std::string(refusal.what()) + " (" + hint + ")", refusal.Failure());
}

} // namespace

// The arguments are kept by reference, so the ParsedArgs must outlive the lock.
EditLock::EditLock(const std::string& input, const ParsedArgs& args, CommandContext& context)
    : FInput(input), FArgs(args) {
    // The value is dropped: the call only makes a bad --backups fail now, before any loading, and
    // not at the save.
    countOption(args, kBackupsOption, kDefaultBackups, 1000);
    const std::chrono::seconds wait = waitOption(args);
    std::error_code ec;
    // Only the file written is locked (another output is, for its save); what is no regular file
    // fails at the load with a message of its own.
    if (args.value(kOutputOption.name).value_or(input) != input ||
        !std::filesystem::is_regular_file(platform::PathFromUtf8(input), ec)) {
        return;
    }
    FLock.emplace(platform::PathFromUtf8(input), wait, sayWaiting(input, wait, context));
    // Taken once the lock is held, so a writer that was waited for has finished and its result
    // counts as the starting state.
    FIdentity = TakeFileIdentity(platform::PathFromUtf8(input));
}

// Only works out the name, such as "a.xml.bak" for "a.xml", and touches no file. It has to be
// called before the save, while the output's existence still tells whether there is something to
// back up.
std::optional<std::string> BackupBeforeSave(const std::string& output, const ParsedArgs& args) {
    std::error_code ec;
    if (output == "-" || countOption(args, kBackupsOption, kDefaultBackups, 1000) == 0 ||
        !std::filesystem::exists(platform::PathFromUtf8(output), ec)) {
        return std::nullopt;
    }
    return output + ".bak";
}

TSaveResult SaveTo(TRestServerConfiguration& configuration, const std::string& output,
                   CommandContext& context, const EditLock& lock) {
    if (output == "-") {
        // Stdout has no earlier content to compare, so this counts as written, and neither lock
        // nor backup applies.
        context.out << configuration.ConfigFileText();
        return TSaveResult::Written;
    }
    const ParsedArgs& args = lock.Args();
    TSaveOptions options;
    options.force = args.has(kForceOption.name);
    options.backups = countOption(args, kBackupsOption, kDefaultBackups, 1000);
    std::optional<TFileLock> outputLock;
    std::error_code ec;
    // A held lock means the output is the input, so the save can compare the file with its
    // identity from before the load. Another output was never loaded, so no identity is expected
    // there.
    if (lock.FLock) {
        options.expected = lock.FIdentity;
    } else if (const std::filesystem::path file = platform::PathFromUtf8(output);
               !std::filesystem::exists(file, ec) || std::filesystem::is_regular_file(file, ec)) {
        // A device, a pipe or a folder is refused by the save: no lock file beside it.
        const std::chrono::seconds wait = waitOption(args);
        outputLock.emplace(file, wait, sayWaiting(output, wait, context));
    }
    try {
        // outputLock lives to the end of the function, so it covers the whole save.
        return configuration.SaveConfigFile(output, options);
    } catch (const EFileChanged& e) {
        refuseWithHint(e, "give --force to overwrite it anyway");
    } catch (const EReadOnlyFile& e) {
        refuseWithHint(e, "give --force to replace it anyway");
    }
}

} // namespace velto::cli
