/*
 * Turns the command line into one action with a file path or an error text, supplies the help and
 * version texts, and shows the key file warning. Parsing neither prints nor exits; it only
 * reports, and acting on the result is left to the caller.
 */
#include "app/EditorStartup.h"

#include "app/ChoiceLists.h"
#include "app/KeyFileText.h"
#include "protection/KeyStore.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace velto {

TEditorCommandLine ParseEditorCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-reverse, -stylesheet): read as bundles of letters
    // they would contain -v or -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // The description stays empty because the help text is written by hand in EditorHelpText; a
    // new option must be added there too.
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    // Unlike process(), parse() does not end the program on a bad option. While Qt's own options
    // are still in the list, one such as -platform makes it return false, so at that stage only a
    // help or version result is conclusive.
    const bool parsed = parser.parse(arguments);

    TEditorCommandLine result;
    if (parser.isSet(help)) {
        result.action = TEditorCommandLine::TAction::ShowHelp;
    } else if (parser.isSet(version)) {
        result.action = TEditorCommandLine::TAction::ShowVersion;
    } else if (!parsed) {
        result.action = TEditorCommandLine::TAction::UsageError;
        result.error = parser.errorText();
    } else if (parser.positionalArguments().size() > 1) {
        result.action = TEditorCommandLine::TAction::UsageError;
        // With a.xml and b.xml the message ends in "got 2", and the file stays empty.
        result.error = QStringLiteral("Only one FILE can be opened, got ") +
                       QString::number(parser.positionalArguments().size());
    } else if (!parser.positionalArguments().isEmpty()) {
        // Made absolute now: the window shows the path and saves to it whatever the working folder.
        result.file = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath();
    }
    return result;
}

// The key file places named in the text are fixed words except the last, which is filled in from
// SystemKeyFile(); a change to the search order must be repeated here.
QString EditorHelpText() {
    return QStringLiteral(
               "Usage: velto-config-editor [OPTIONS] [FILE]\n"
               "Edits the XML configuration file of the Velto REST service.\n"
               "\n"
               "  FILE           the configuration file to open; without it, RestServerConfig.xml\n"
               "                 next to the program. A FILE that does not exist yet is created\n"
               "                 by the first save.\n"
               "  -h, --help     print this help and exit\n"
               "  -v, --version  print the version and exit\n"
               "\n"
               "Key file: $VELTO_KEYS_FILE, else velto-keys.conf next to the program, else\n"
               "%1. Qt's own options (-platform, -style, ...) are accepted too.\n"
               "See velto-config-editor(1).\n")
        .arg(QString::fromStdU16String(velto::SystemKeyFile().u16string()));
}

QString EditorVersionText() {
    // VELTO_VERSION must be a string literal, since it is joined to its neighbours when compiled.
    return QStringLiteral("velto-config-editor " VELTO_VERSION "\n");
}

void ShowKeyFileWarning(IDialogs& dialogs) {
    // Without a warning no box appears; with one, the call returns only after the box is closed.
    if (const auto warning = InstalledKeyFileWarning()) {
        ShowMessageBox(dialogs, KeyFileWarningText(*warning), QStringLiteral("Инициализация"),
                       {TMessageButtons::Ok, TMessageIcon::Warning});
    }
}

} // namespace velto
