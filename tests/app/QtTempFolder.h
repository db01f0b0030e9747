#pragma once

#include "support/TestFiles.h"

#include <QDir>
#include <QString>

namespace velto::test {

// The tests' temporary folder, with its paths as QString, the way the window's controls and
// Qt's file dialogs take them.
class QtTempFolder {
public:
    QString path() const { return QString::fromStdString(FFolder.path().string()); }
    QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

private:
    TempFolder FFolder;
};

} // namespace velto::test
