#pragma once

#include "FolderRule.h"

#include <QSettings>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What new recordings look like and where they are saved: frames a second,
// picture quality, constant frame rate, clicks shown, the sound's format and
// the videos folder, each stored the moment it is chosen. Where pictures
// come through the desktop portal (Wayland), clicks cannot be shown and the
// choice is disabled with the reason beside it. The children carry object
// names ("FramesPerSecondBox", "QualityBox", "ConstantRateBox",
// "ShowClicksBox", "ShowClicksNote", "AudioFormatBox", "CountdownBox",
// "VideosFolderEdit", "VideosFolderProblem", "ChooseFolderButton") for tests.
class RecordingPage : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingPage(QWidget* parent = nullptr);

    // The refusal in the user's words; empty for Refusal::None.
    static QString refusalText(FolderRule::Refusal refusal);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void fillChoices();
    void showStored();
    void retranslate();
    void store(const char* key, const QVariant& value);
    void onFolderEdited(const QString& text);
    void onFolderEntered();
    void onChooseFolder();

    QSettings settings;
    QLabel* framesLabel = nullptr;
    QComboBox* framesBox = nullptr;
    QLabel* qualityLabel = nullptr;
    QComboBox* qualityBox = nullptr;
    QCheckBox* constantRateBox = nullptr;
    QCheckBox* showClicksBox = nullptr;
    QLabel* showClicksNote = nullptr;
    QLabel* audioLabel = nullptr;
    QComboBox* audioBox = nullptr;
    QLabel* countdownLabel = nullptr;
    QComboBox* countdownBox = nullptr;
    QLabel* folderLabel = nullptr;
    QLineEdit* folderEdit = nullptr;
    QPushButton* chooseButton = nullptr;
    QLabel* folderProblem = nullptr;
};
