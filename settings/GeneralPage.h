#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

// The interface language, the floating record button and how to start a
// recording with a key. The choices are the tray controller's to carry out
// (it installs the language and shows the button, as its menu does); this
// page only asks, and shows what it is told. The children carry object
// names ("LanguageBox", "ShowRecordButtonBox", "KeyHelp") for tests.
class GeneralPage : public QWidget
{
    Q_OBJECT

public:
    struct Language {
        QString code;
        QString name; // in its own language, as the tray menu shows it
        bool available = true;
    };

    explicit GeneralPage(QWidget* parent = nullptr);

    void setLanguages(const QList<Language>& languages);
    void showLanguage(const QString& code);
    void showRecordButton(bool shown);
    // Print Screen is ours (X11); otherwise the desktop's own shortcut
    // settings must run `vidlark --toggle`.
    void setPrintKeyActive(bool active);

signals:
    void languageChosen(const QString& code);
    void recordButtonChosen(bool shown);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    bool printKeyActive = false;
    QLabel* languageLabel = nullptr;
    QComboBox* languageBox = nullptr;
    QCheckBox* recordButtonBox = nullptr;
    QLabel* keyHelpTitle = nullptr;
    QLabel* keyHelp = nullptr;
};
