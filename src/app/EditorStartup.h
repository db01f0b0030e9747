#pragma once

#include <QString>
#include <QStringList>

namespace velto {

class IDialogs;

// What the editor's command line asks for: velto-config-editor [-h|--help] [-v|--version] [FILE].
struct TEditorCommandLine {
    enum class TAction { Run, ShowHelp, ShowVersion, UsageError };
    TAction action = TAction::Run;
    QString file;  // absolute path of FILE; empty for the default file next to the executable
    QString error; // why the command line is wrong, for UsageError
};

// arguments[0] is the program. Help and version win over anything else, so they can be read
// before QApplication has taken its own options (-platform, -style, ...) out of the list.
TEditorCommandLine ParseEditorCommandLine(const QStringList& arguments);
QString EditorHelpText();
QString EditorVersionText();

// When the installed key file can be read by others, says so once in a warning box.
void ShowKeyFileWarning(IDialogs& dialogs);

} // namespace velto
