/*
 * Settings page for frame rate, quality, click display, sound format, countdown and the videos
 * folder. The constructor builds the grid, fills each box with stored values as item data, selects
 * what is stored, sets the texts, then wires user actions to store(), which writes and syncs at
 * once. Entries are matched by data rather than text, so translations never change what is saved.
 * The folder field is judged by FolderRule on each keystroke to show a message, but saved only
 * when editing finishes with an accepted, changed path, or when a folder is picked in the dialog.
 */
#include "RecordingPage.h"

#include "AudioFormatSetting.h"
#include "CaptureBackend.h"
#include "CountdownSetting.h"
#include "PictureSetting.h"
#include "VideosFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using FolderRule::Refusal;

RecordingPage::RecordingPage(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
    // Order matters: entries must exist before showStored() selects them by data, and
    // retranslate() labels the entries added here without text.
    fillChoices();
    showStored();
    retranslate();
    // activated fires only on a user's pick, so showStored() selecting entries writes nothing
    // back.
    connect(framesBox, qOverload<int>(&QComboBox::activated), this,
            [this] { store(PictureSetting::framesPerSecondKey, framesBox->currentData()); });
    connect(qualityBox, qOverload<int>(&QComboBox::activated), this,
            [this] { store(PictureSetting::qualityKey, qualityBox->currentData()); });
    // toggled also fires on setChecked; it is connected only after showStored(), so the initial
    // values are not written back.
    connect(constantRateBox, &QCheckBox::toggled, this,
            [this](bool on) { store(PictureSetting::constantRateKey, on); });
    connect(showClicksBox, &QCheckBox::toggled, this, [this](bool on) { store(PictureSetting::showClicksKey, on); });
    connect(audioBox, qOverload<int>(&QComboBox::activated), this,
            [this] { store(AudioFormatSetting::key, audioBox->currentData()); });
    connect(countdownBox, qOverload<int>(&QComboBox::activated), this,
            [this] { store(CountdownSetting::key, countdownBox->currentData()); });
    // Each keystroke only updates the message; storing waits for editingFinished.
    connect(folderEdit, &QLineEdit::textEdited, this, &RecordingPage::onFolderEdited);
    connect(folderEdit, &QLineEdit::editingFinished, this, &RecordingPage::onFolderEntered);
    connect(chooseButton, &QPushButton::clicked, this, &RecordingPage::onChooseFolder);
}

void RecordingPage::buildLayout()
{
    auto* grid = new QGridLayout(this);
    // Sets the object name and returns the widget as its own type, so creation and naming fit one
    // assignment.
    const auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    framesLabel = new QLabel(this);
    framesBox = named(new QComboBox(this), "FramesPerSecondBox");
    qualityLabel = new QLabel(this);
    qualityBox = named(new QComboBox(this), "QualityBox");
    constantRateBox = named(new QCheckBox(this), "ConstantRateBox");
    showClicksBox = named(new QCheckBox(this), "ShowClicksBox");
    showClicksNote = named(new QLabel(this), "ShowClicksNote");
    showClicksNote->setWordWrap(true);
    // Under Wayland no program learns of clicks outside its own windows.
    const bool clicksSeen = media::captureBackendFromEnvironment() != media::CaptureBackend::Portal;
    // With the portal backend the box is disabled and the note is shown instead.
    showClicksBox->setEnabled(clicksSeen);
    showClicksNote->setVisible(!clicksSeen);
    audioLabel = new QLabel(this);
    audioBox = named(new QComboBox(this), "AudioFormatBox");
    countdownLabel = new QLabel(this);
    countdownBox = named(new QComboBox(this), "CountdownBox");
    folderLabel = new QLabel(this);
    folderEdit = named(new QLineEdit(this), "VideosFolderEdit");
    chooseButton = named(new QPushButton(this), "ChooseFolderButton");
    folderProblem = named(new QLabel(this), "VideosFolderProblem");
    folderProblem->setWordWrap(true);

    grid->addWidget(framesLabel, 0, 0);
    // Controls span columns 1 and 2; only the folder row splits them between the field and its
    // button.
    grid->addWidget(framesBox, 0, 1, 1, 2);
    grid->addWidget(qualityLabel, 1, 0);
    grid->addWidget(qualityBox, 1, 1, 1, 2);
    grid->addWidget(constantRateBox, 2, 1, 1, 2);
    grid->addWidget(showClicksBox, 3, 1, 1, 2);
    grid->addWidget(showClicksNote, 4, 1, 1, 2);
    grid->addWidget(audioLabel, 5, 0);
    grid->addWidget(audioBox, 5, 1, 1, 2);
    grid->addWidget(countdownLabel, 6, 0);
    grid->addWidget(countdownBox, 6, 1, 1, 2);
    grid->addWidget(folderLabel, 7, 0);
    grid->addWidget(folderEdit, 7, 1);
    grid->addWidget(chooseButton, 7, 2);
    grid->addWidget(folderProblem, 8, 1, 1, 2);
    // An empty stretching row under the last one keeps the controls at the top.
    grid->setRowStretch(9, 1);
}

// Each entry carries the value stored for it; the texts come with retranslate().
void RecordingPage::fillChoices()
{
    // Frame rates are stored as ints, the other choices as strings; showStored() searches with the
    // same types.
    for (int fps : PictureSetting::framesPerSecondChoices())
        framesBox->addItem(QString(), fps);
    using PictureSetting::Quality;
    for (Quality quality : {Quality::SmallerFile, Quality::Balanced, Quality::Sharper})
        qualityBox->addItem(QString(), PictureSetting::nameOf(quality));
    for (EncoderGlobal::AudioCodec codec : {EncoderGlobal::AAC, EncoderGlobal::MP3})
        audioBox->addItem(AudioFormatSetting::nameOf(codec), AudioFormatSetting::nameOf(codec));
    for (int seconds : CountdownSetting::choices())
        countdownBox->addItem(QString(), QString::number(seconds));
}

void RecordingPage::showStored()
{
    const PictureSetting::Picture picture = PictureSetting::readFrom(settings);
    // findData gives -1 when the stored value is not among the choices, leaving the box without a
    // current entry.
    framesBox->setCurrentIndex(framesBox->findData(picture.framesPerSecond));
    qualityBox->setCurrentIndex(qualityBox->findData(PictureSetting::nameOf(picture.quality)));
    constantRateBox->setChecked(picture.constantRate);
    showClicksBox->setChecked(picture.showClicks);
    const QString audio = AudioFormatSetting::nameOf(AudioFormatSetting::read());
    audioBox->setCurrentIndex(audioBox->findData(audio));
    countdownBox->setCurrentIndex(countdownBox->findData(QString::number(CountdownSetting::readFrom(settings))));
    // The field shows the folder saving would use, which onFolderEntered() compares against.
    folderEdit->setText(VideosFolder::forSaving());
}

void RecordingPage::retranslate()
{
    setWindowTitle(tr("Recording"));
    framesLabel->setText(tr("Frames per second:"));
    // Frame rates are numbers, so their text comes straight from the data.
    for (int i = 0; i < framesBox->count(); ++i)
        framesBox->setItemText(i, QString::number(framesBox->itemData(i).toInt()));
    qualityLabel->setText(tr("Quality:"));
    // Entries are addressed by index, so these lines rely on fillChoices() adding SmallerFile,
    // Balanced and Sharper in that order.
    qualityBox->setItemText(0, tr("Smaller file"));
    qualityBox->setItemText(1, tr("Balanced"));
    qualityBox->setItemText(2, tr("Sharper"));
    constantRateBox->setText(tr("Constant frame rate, for video editors"));
    showClicksBox->setText(tr("Show clicks"));
    showClicksNote->setText(
        tr("On Wayland no program sees clicks outside its own windows, so clicks cannot be shown."));
    audioLabel->setText(tr("Sound format:"));
    countdownLabel->setText(tr("Countdown before recording:"));
    for (int i = 0; i < countdownBox->count(); ++i) {
        const int seconds = countdownBox->itemData(i).toInt();
        // Zero reads as None; any other count uses the plural text, so 3 becomes "3 seconds".
        countdownBox->setItemText(i, seconds == 0 ? tr("None") : tr("%1 seconds").arg(seconds));
    }
    folderLabel->setText(tr("Videos folder:"));
    chooseButton->setText(tr("Choose..."));
    // Re-judging the current text translates the folder message too, and sets it for the first
    // time when called from the constructor.
    onFolderEdited(folderEdit->text());
}

void RecordingPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void RecordingPage::store(const char* key, const QVariant& value)
{
    // Synced on every change, so each choice reaches storage at once rather than when the page
    // closes.
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

QString RecordingPage::refusalText(Refusal refusal)
{
    // Every enumerator returns; the return after the switch is reached only for a value outside
    // them.
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Empty:
        return tr("Type the folder where recordings are saved.");
    case Refusal::Relative:
        return tr("Type the whole path, starting with /");
    case Refusal::Missing:
        return tr("This folder does not exist.");
    case Refusal::NotFolder:
        return tr("This is a file, not a folder.");
    case Refusal::NotWritable:
        return tr("You may not write into this folder.");
    }
    return QString();
}

void RecordingPage::onFolderEdited(const QString& text)
{
    // Only the message changes; nothing is stored while typing.
    folderProblem->setText(refusalText(FolderRule::judge(text)));
}

void RecordingPage::onFolderEntered()
{
    // Trimmed as judge() trims, so the stored path has no surrounding spaces.
    const QString folder = folderEdit->text().trimmed();
    // Leaving the field unchanged chooses nothing.
    if (FolderRule::judge(folder) != Refusal::None || folder == VideosFolder::forSaving())
        return;
    store(VideosFolder::key, folder);
}

void RecordingPage::onChooseFolder()
{
    // The dialog starts in whatever the field shows; Cancel returns an empty string, which leaves
    // everything as it was.
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Videos folder"), folderEdit->text());
    if (chosen.isEmpty())
        return;
    // setText does not emit textEdited or editingFinished, so the message and the save are
    // triggered by hand.
    folderEdit->setText(chosen);
    onFolderEdited(chosen);
    // The path is judged again here, so a chosen folder that is not writable is shown but not
    // stored.
    onFolderEntered();
}
