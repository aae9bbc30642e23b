#pragma once

#include <QList>
#include <QMap>
#include <QMenu>
#include <QSettings>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>

#include "DesktopClipboard.h"
#include "GlobalKey.h"
#include "HistoryWidget.h"
#include "HttpUploader.h"
#include "MenuWindow.h"
#include "SettingsWindow.h"
#include "ShareTarget.h"
#include "SnapshotButton.h"
#include "UploadKeyStore.h"

#include <memory>
#include <optional>

class CropCtrl;
class PopupNotify;
class ProgressWidget;
class QAction;
class QTranslator;

// The never-shown tray controller: owns the tray icon and its menu, the
// settings and the interface language, and emits closed() when the user
// chooses "Close". Its implementation is spread by concern over
// MainWindow.cpp (life cycle, settings), MainWindowTray.cpp (tray icon, menu),
// MainWindowCapture.cpp (the capture overlay and what it hands over),
// MainWindowUpload.cpp (uploading, the answer, sharing, the popup and the
// progress window), MainWindowHistory.cpp (the history window),
// MainWindowLanguages.cpp (interface languages), MainWindowSnapButton.cpp
// (the floating record button and the global Print Screen key) and
// MainWindowNoTray.cpp (the main window where the desktop has no tray) and
// MainWindowSettings.cpp (the settings window).
//
// The tray menu's objects carry object names ("TrayMenu", "RecordAction",
// "HistoryAction", "ShowHideAction", "SettingsAction", "LanguagesMenu", "FaqAction",
// "CloseAction", "Language_<code>") so they can be found with findChild.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens the overlay, or stops the recording that runs (the desktop's
    // own shortcut for `vidlark --toggle`, MainWindowToggle.cpp).
    void toggleRecording();
    // Pauses or resumes the recording that runs (`vidlark --toggle-pause`);
    // without one, says so in the popup, the one answer a key binding shows.
    void togglePause();
    // For a desktop without a system tray: shows the main window with the
    // tray menu's entries, puts them on the record button's menu too, and
    // from now on keeps one of the two on the screen.
    void offerWindowWithoutTray();
    // Another start of the program asks this one to show itself: the main
    // window where the desktop has no tray; nothing where it has one.
    void showWayIn();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void makeScreenshot();
    void openHistory();
    void openSettings();
    void onAbout();
    void onRecordingUpload(const QString& filePath);
    void onRecordingUploadAndShare(const QString& filePath, int socialNetwork);
    void onShowHideSnapButton(bool checked = false);
    void onSystemTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onCropControlClosed();
    void onChooseLanguage(QAction* action);
    void onShowHideFromSnapButton(bool checked = false);
    void onGlobalKeyPressed(quint32 vkCode);
    void showCopiedToClipboard();
    void onUploadFinished(const QString& answer);
    void onUploadError(const QString& error);
    void onUploadRefused(int httpStatus, const QString& reason);
    void onUploadKeyRead(const QString& key, const QString& problem);
    void onUploadProgress(double progress);
    void onLinkNeedsClick();

private:
    // Life cycle and settings (MainWindow.cpp).
    void applyFirstRun();
    QString serviceUrl();

    // Tray icon and menu (MainWindowTray.cpp).
    void createTrayIcon();
    void retranslate();
    int historyCount() const;
    void refreshHistoryEntry();

    // The way in without a tray (MainWindowNoTray.cpp).
    void keepAWayIn();

    // The settings window (MainWindowSettings.cpp).
    void createSettingsEntry();
    void connectSettingsWindow();
    void onLanguageChosenInSettings(const QString& code);

    // Uploads and their outcome (MainWindowUpload.cpp).
    void createUploadParts();
    void startUpload(const QString& filePath);
    QString refusalText(int httpStatus, const QString& reason) const;
    void reportUploadFailure(const QString& text);
    QString withKeptRecording(const QString& text) const;
    void centerOnScreen(QWidget* widget);

    // The history window (MainWindowHistory.cpp).
    void connectHistoryWidget();
    void placeHistoryWidget();

    // Interface languages (MainWindowLanguages.cpp).
    void createLanguageMenu();
    void loadLanguage(const QString& code);
    void readLanguageSetting();
    void writeLanguageSetting();
    bool isLanguageAvailable(const QString& code) const;
    void markLanguage(const QString& code);

    // Floating record button and global key (MainWindowSnapButton.cpp).
    void initSnapshotButton();
    void initGlobalKey();
    QString trayToolTip() const;

    QSettings settings;
    // The capture overlay: made on the first request, reused for every later
    // recording, deleted with the tray controller.
    std::unique_ptr<CropCtrl> cropCtrl;
    QSystemTrayIcon trayIcon;
    QMenu trayMenu;
    QAction* recordAction = nullptr;
    QAction* showHideAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* settingsAction = nullptr;
    QMenu* languagesMenu = nullptr;
    QAction* faqAction = nullptr;
    QAction* closeAction = nullptr;
    // Parented by the application; replaced (deleted) on every installation.
    QTranslator* translator = nullptr;
    QList<QAction*> languageActions;
    QMap<QString, QString> linkLanguages;
    SnapshotButton snapshotButton;
    // The button has been wired and placed once; it is hidden while the
    // capture overlay is open only from then on.
    bool snapshotButtonReady = false;
    // Print Screen anywhere on the desktop, grabbed while the tray lives.
    std::unique_ptr<GlobalKey> globalKey;

    // The upload in flight: asked for with sharing, and to which target.
    bool shareAfterUpload = false;
    // None for a number no target has: the page then opens nothing.
    std::optional<ShareTarget> shareTarget;
    HttpUploader uploader;
    UploadKeyStore uploadKeys;
    // The recording handed over for upload: removed once the service has
    // given its link, kept (and named to the user) otherwise.
    QString uploadingFile;
    // Waits for the upload key before it goes out; a later request replaces it.
    QUrl pendingUploadUrl;
    // What the secret store said for the running upload: whether a key went
    // out, and why none could be read.
    bool uploadCarriesKey = false;
    QString uploadKeyProblem;
    std::unique_ptr<PopupNotify> popup;
    std::unique_ptr<ProgressWidget> progressWidget;
    // The new link's way to the clipboard, which a Wayland desktop opens
    // only while a window of ours has the keyboard.
    DesktopClipboard linkClipboard;
    // Hidden until the tray menu's "History" opens it; only hidden again.
    HistoryWidget historyWidget;
    // Where there is no tray: the tray menu's entries in a window of their
    // own. Never shown where there is a tray.
    MenuWindow menuWindow;
    bool trayless = false;
    // Made on the first "Settings...", as its sound page talks to the sound
    // server; closing it only hides it.
    std::unique_ptr<SettingsWindow> settingsWindow;
};
