#pragma once

// How the commands load a configuration file, hold it against other writers and save it.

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
inline constexpr OptionDefinition kOutputOption{"--output", true};
inline constexpr OptionDefinition kForceOption{"--force", false};
inline constexpr OptionDefinition kWaitOption{"--wait", true};
inline constexpr OptionDefinition kBackupsOption{"--backups", true};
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

// The backup a save to the output would make of the file there now ("NAME.bak", spelled as the
// output is), or nothing: stdout, no file there yet, or --backups 0.
std::optional<std::string> BackupBeforeSave(const std::string& output, const ParsedArgs& args);

// How messages name where a save went: "\"FILE\"", or stdout for "-".
inline std::string OutputName(const std::string& output) {
    return output == "-" ? "stdout" : "\"" + output + "\"";
}

// Where messages about a save go: stderr when the file itself goes to stdout.
inline std::ostream& ReportStream(const std::string& output, CommandContext& context) {
    return output == "-" ? context.err : context.out;
}

} // namespace velto::cli
