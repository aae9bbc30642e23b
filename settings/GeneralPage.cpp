/*
 * Builds a form with a language box, a record-button check box and a key-help label. Setters push
 * the controller's state in with signals blocked, so showing state never echoes back as a choice.
 * Only user actions emit languageChosen, with the entry's code, or recordButtonChosen. All texts
 * come from retranslate(), which runs again on a language change and whenever the print-key state
 * changes.
 */
#include "GeneralPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {
// The command a desktop shortcut runs, the same in every language.
const QString kToggleCommand = QStringLiteral("vidlark --toggle");
} // namespace

GeneralPage::GeneralPage(QWidget* parent)
    : QWidget(parent)
{
    auto* form = new QFormLayout(this);
    languageLabel = new QLabel(this);
    languageBox = new QComboBox(this);
    languageBox->setObjectName(QStringLiteral("LanguageBox"));
    recordButtonBox = new QCheckBox(this);
    recordButtonBox->setObjectName(QStringLiteral("ShowRecordButtonBox"));
    keyHelpTitle = new QLabel(this);
    keyHelp = new QLabel(this);
    keyHelp->setObjectName(QStringLiteral("KeyHelp"));
    keyHelp->setWordWrap(true);
    // The command can be selected and copied into the desktop's settings.
    keyHelp->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(languageLabel, languageBox);
    form->addRow(QString(), recordButtonBox);
    form->addRow(keyHelpTitle, keyHelp);

    // activated fires only on a user's pick, not on setCurrentIndex, and the code sent is the
    // entry's data, not its translated text.
    connect(languageBox, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { emit languageChosen(languageBox->itemData(index).toString()); });
    connect(recordButtonBox, &QCheckBox::clicked, this, &GeneralPage::recordButtonChosen);
    // Sets all texts once, since no LanguageChange arrives for a page built after the translator
    // is installed.
    retranslate();
}

void GeneralPage::setLanguages(const QList<Language>& languages)
{
    // Signals stay blocked while the list is rebuilt, so no intermediate index change goes out.
    const QSignalBlocker quiet(languageBox);
    // The code shown before the rebuild is selected again afterwards; if the new list lacks it,
    // findData gives -1 and the box shows no entry.
    const QString shown = languageBox->currentData().toString();
    languageBox->clear();
    for (const Language& language : languages) {
        languageBox->addItem(language.name, language.code);
        // A language without its translation cannot be chosen, as in the tray menu.
        if (auto* model = qobject_cast<QStandardItemModel*>(languageBox->model()))
            model->item(languageBox->count() - 1)->setEnabled(language.available);
    }
    languageBox->setCurrentIndex(languageBox->findData(shown));
}

void GeneralPage::showLanguage(const QString& code)
{
    const QSignalBlocker quiet(languageBox);
    // An unknown code gives -1, leaving the box with no current entry.
    languageBox->setCurrentIndex(languageBox->findData(code));
}

void GeneralPage::showRecordButton(bool shown)
{
    const QSignalBlocker quiet(recordButtonBox);
    recordButtonBox->setChecked(shown);
}

void GeneralPage::setPrintKeyActive(bool active)
{
    printKeyActive = active;
    // The help text depends on this flag, so it is rebuilt at once.
    retranslate();
}

void GeneralPage::retranslate()
{
    setWindowTitle(tr("General"));
    languageLabel->setText(tr("Language:"));
    recordButtonBox->setText(tr("Show the record button"));
    keyHelpTitle->setText(tr("Key:"));
    if (printKeyActive) {
        keyHelp->setText(tr("Print Screen starts a recording."));
    } else {
        // The command is inserted untranslated, so what the user copies always matches the
        // program's switch.
        keyHelp->setText(tr("To start and stop recordings with a key, add a shortcut in the desktop's keyboard "
                            "settings that runs: %1")
                             .arg(kToggleCommand));
    }
}

void GeneralPage::changeEvent(QEvent* event)
{
    // Texts are reapplied when the application's translator changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
