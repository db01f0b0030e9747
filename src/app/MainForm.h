#pragma once

#include "app/LoadedFile.h"
#include "config/files/SafeFile.h"
#include "config/model/ConfigFields.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace velto {

class TNewFindings;
struct TFinding;
struct TLoadReport;

class IDialogs;
class TControlKit;
class TDbConnectionSettings;
class TRestServerConfiguration;
class TRestServerConnectionSettings;

// The editor's main window: copies values between its controls and the configuration,
// and calls loading and saving.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // exeDir is the folder where the default "RestServerConfig.xml" is looked for.
    TfrmMain(IDialogs& dialogs, TRestServerConfiguration& config, QString exeDir, QWidget* parent = nullptr);
    ~TfrmMain() override;

    bool changed() const { return FChanged; }
    // The file that start-up opens instead of "RestServerConfig.xml" in exeDir; empty for that one.
    void setStartFile(QString path) { FStartFile = std::move(path); }
    // Where the size of the screen's available area comes from; the window's own screen until set.
    void setScreenArea(std::function<QSize()> area) { FScreenArea = std::move(area); }

protected:
    void showEvent(QShowEvent* event) override;
    // The title-bar close button and Alt+F4 ask about unsaved edits as Изход does.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Build: one builder per region, top to bottom (MainFormControls.cpp).
    void createControls();
    QWidget* buildFileBar(const TControlKit& kit);
    QGroupBox* buildServerGroup(const TControlKit& kit);
    QGroupBox* buildDatabaseGroup(const TControlKit& kit);
    QGroupBox* buildSystemGroup(const TControlKit& kit);
    QGroupBox* buildSslGroup(const TControlKit& kit);
    QWidget* buildConfigurationArea(std::initializer_list<QGroupBox*> groups);
    QWidget* buildButtons(const TControlKit& kit);

    // Bind.
    void bindEvents();
    // The text boxes and the fields they show: changes mark the form, ShowSettings fills them,
    // a save copies them back. A port's box has the message that refuses a value the field can't
    // hold; the save checks them in this order.
    struct TServerBox {
        QLineEdit* box;
        const TServerField* field;
        QString refusal;
    };
    struct TEntryBox {
        QLineEdit* box;
        const TEntryField* field;
    };
    std::array<TServerBox, 11> serverBoxes() const;
    std::array<TEntryBox, 3> entryBoxes() const;
    // Runs a handler at the Qt edge: a failure goes to the standard error box.
    void guarded(const std::function<void()>& handler);

    void setChanged(bool value);
    // Also enables what needs an entry: the remove button and the entry's boxes.
    void actlst1Update();
    // On a screen smaller than the designed minimum the window takes what the screen has and its
    // form scrolls.
    void fitToScreen();

    // Show.
    void FormShow();
    // False (after its message) when the file could not be loaded.
    bool LoadFile();
    // Names, once after a load, the legacy values that decoded to unreadable text.
    void warnAboutUnreadableValues();
    void ShowSettings(bool dbPartOnly);
    // An empty form as at a start without a file: lists filled, the model's first values chosen.
    void showEmptyForm();
    void cbConfigurationChange();
    // The user picked an entry: the shown one keeps its edits first.
    void cbConfigurationPicked();
    // Copies the shown entry's boxes back into it; false (after the message) when its database
    // ID is empty.
    bool storeShownEntry();
    void copyEntryBoxesInto(TDbConnectionSettings& entry);
    void Changed();
    void chbUseSSLClick();
    // True when the key was consumed.
    bool edtPasswordKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void btnAddConfigIdClick();
    // The ID the add prompt offers: one above the highest; empty when there is none above it.
    QString nextFreeId() const;
    void btnRemoveConfigIdClick();
    // The ID label and the list's tooltips follow the entries.
    void showSelectedId();
    void setEntryTip(int index);
    void btnOpenRootCertClick();
    void btnOpenCertFileClick();
    void btnOpenKeyFileClick();
    void btnOpenLogFileClick();
    void pickExistingFile(QLineEdit* box, const QString& caption);
    // Where a picker for the box starts: the folder of its value when that exists, else the folder
    // of the last file picked, else the configuration's folder.
    QString startFolderFor(const QLineEdit* box) const;
    // The folder of the file the window holds, else of the path box's file, else the editor's.
    QString configurationFolder() const;
    void rememberPicked(const QString& file);
    void btnOpenConfigFileClick();

    // Save. Each returns true only when the save completed: the file was written, or already held
    // exactly what would be written.
    bool aSaveExecute();
    // Asks before unreadable legacy values are written; true when there are none or the user agrees.
    bool confirmUnreadableValues();
    // Once per loaded file of an older version: the save writes version 3, which readers of the older
    // versions can't read. True when not asked or the user agrees.
    bool confirmConversion();
    // The checks of `check` on the values about to be written, off the UI thread. Errors the save
    // would bring in are listed for the user to save anyway or not (a finding chosen goes to its
    // box). Nothing when the save stops; otherwise what the success message adds: the warnings
    // and the errors the file had already.
    std::optional<QString> checkBeforeSave();
    // From now on, what the configuration shows is what a save may keep without a question.
    void rememberFindings(const TLoadReport& report);
    // The field of a finding, in words: a box's caption, with the entry's name and ID.
    QString findingPlace(const TFinding& finding) const;
    // Shows the finding's entry and puts the focus in its box.
    void goToFinding(const TFinding& finding);
    // A failure of the save itself shows in the error box and gives false. `notes` follow the
    // success message.
    bool SaveFile(const QString& notes = {});
    // Asks before a save replaces a file that this window did not load, that changed on disk, or
    // that no one may write. Nothing when the save stops; otherwise whether the user agreed to
    // replace such a file.
    std::optional<bool> confirmReplace(const QString& path);
    // Asks to create the folder of the file when it does not exist; true when it exists now.
    bool createMissingFolder(const QString& path);
    // A Yes/No warning whose default, for Enter, is Не; true only for Да.
    bool askNoByDefault(const QString& question);
    // The question about a file changed on disk: replace it, see the differences (then the question
    // again), reload it dropping the edits, or keep it. True only for replace.
    bool confirmReplaceChanged(const QString& path);
    // Loads the file again in place of the window's edits; a file that doesn't load keeps them.
    void reloadFromDisk(const QString& path);
    // The one place that writes the file; replaceAnyway: the user agreed to replace a file that was
    // not loaded, changed on disk or is read-only.
    TSaveResult writeConfiguration(const QString& path, bool replaceAnyway);
    // The question about unsaved edits; true when the caller may drop them (saved, or No).
    bool saveOrDropEdits();
    void btnExitClick();

    IDialogs& FDialogs;
    TRestServerConfiguration& FConfig;
    QString FExeDir;
    QString FStartFile;
    bool FShownOnce = false;
    TLoadedFile FLoadedFile;
    std::function<QSize()> FScreenArea;
    QString FLastPickedFolder;
    // The version of the loaded file while it is below 3 and the user has not yet agreed to convert it.
    std::optional<std::int32_t> FUnconvertedVersion;
    // The findings of the configuration as loaded or last saved.
    std::unique_ptr<TNewFindings> FFindings;

    TDbConnectionSettings* FDBConnSettings = nullptr;
    TRestServerConnectionSettings* FRestConfig = nullptr;
    bool FChanged = false;

    QLineEdit* edtFilePath = nullptr;
    QPushButton* btnOpenConfigFile = nullptr;
    QScrollArea* scrConfiguration = nullptr;
    QTabWidget* pgcConfigurations = nullptr;
    QGroupBox* gbxSSL = nullptr;
    QLineEdit* edtHost = nullptr;
    QLineEdit* edtCommandPort = nullptr;
    QLineEdit* edtFilePort = nullptr;
    QComboBox* cbConfiguration = nullptr;
    QPushButton* btnAddConfigId = nullptr;
    QPushButton* btnRemoveConfigId = nullptr;
    QLabel* lblConfigurationId = nullptr;
    QLineEdit* edtDatabaseID = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QComboBox* cbClientMode = nullptr;
    QLineEdit* edtSysLogFile = nullptr;
    QPushButton* btnOpenLogFile = nullptr;
    QComboBox* cbEventLogLevel = nullptr;
    QLineEdit* edtServiceName = nullptr;
    QComboBox* cbAuthMode = nullptr;
    QLineEdit* edtPortalUrl = nullptr;
    QLineEdit* edtPortNo = nullptr;
    QCheckBox* chbUseSSL = nullptr;
    QLineEdit* edtRootCert = nullptr;
    QPushButton* btnOpenRootCert = nullptr;
    QLineEdit* edtCertFile = nullptr;
    QPushButton* btnOpenCertFile = nullptr;
    QLineEdit* edtKeyFile = nullptr;
    QPushButton* btnOpenKeyFile = nullptr;
    QLineEdit* edtKeyPassword = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;
    QAction* aSave = nullptr;
};

} // namespace velto
