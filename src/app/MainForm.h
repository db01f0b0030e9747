#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace velto {

class IDialogs;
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

    bool changed() const { return FChanged; }
    // The file that start-up opens instead of "RestServerConfig.xml" in exeDir; empty for that one.
    void setStartFile(QString path) { startFile_ = std::move(path); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void bindEvents();
    // Runs a handler at the Qt edge: a failure goes to the standard error box.
    void guarded(const std::function<void()>& handler);

    void setChanged(bool value);
    void actlst1Update();

    void FormShow();
    void LoadFile();
    void ShowSettings(bool dbPartOnly);
    void cbConfigurationChange();
    void Changed();
    void chbUseSSLClick();
    // True when the key was consumed.
    bool edtPasswordKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void btnAddConfigIdClick();
    void btnOpenRootCertClick();
    void btnOpenCertFileClick();
    void btnOpenKeyFileClick();
    void btnOpenLogFileClick();
    QString SelectFolder();
    void aSaveExecute();
    void SaveFile();
    void btnExitClick();
    void btnOpenConfigFileClick();

    IDialogs& dialogs_;
    TRestServerConfiguration& config_;
    QString exeDir_;
    QString startFile_;
    bool shownOnce_ = false;

    TDbConnectionSettings* FDBConnSettings = nullptr;
    TRestServerConnectionSettings* FRestConfig = nullptr;
    bool FChanged = false;

    QLineEdit* edtFilePath = nullptr;
    QPushButton* btnOpenConfigFile = nullptr;
    QTabWidget* pgcConfigurations = nullptr;
    QGroupBox* gbxSSL = nullptr;
    QLineEdit* edtHost = nullptr;
    QLineEdit* edtCommandPort = nullptr;
    QLineEdit* edtFilePort = nullptr;
    QComboBox* cbConfiguration = nullptr;
    QPushButton* btnAddConfigId = nullptr;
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
