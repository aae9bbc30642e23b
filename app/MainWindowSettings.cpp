// The settings window as seen from the tray controller: its menu entry, and
// the choices it hands over (the language, the record button), carried out
// as the tray menu's own entries carry them out.
#include "MainWindow.h"

#include "CurrentLanguage.h"

#include <QAction>

void MainWindow::createSettingsEntry()
{
    settingsAction = new QAction(&trayMenu);
    settingsAction->setObjectName(QStringLiteral("SettingsAction"));
    connect(settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    trayMenu.addAction(settingsAction);
}

void MainWindow::connectSettingsWindow()
{
    GeneralPage* general = settingsWindow->general();
    connect(general, &GeneralPage::languageChosen, this, &MainWindow::onLanguageChosenInSettings);
    connect(general, &GeneralPage::recordButtonChosen, this, &MainWindow::onShowHideFromSnapButton);
    // The tray menu's check mark is the record button's state wherever it
    // was changed from.
    connect(showHideAction, &QAction::changed, this,
            [this] { settingsWindow->general()->showRecordButton(showHideAction->isChecked()); });
}

void MainWindow::openSettings()
{
    if (!settingsWindow) {
        settingsWindow = std::make_unique<SettingsWindow>();
        connectSettingsWindow();
    }
    QList<GeneralPage::Language> languages;
    for (const QAction* action : languageActions)
        languages.append({action->data().toString(), action->text(), action->isEnabled()});
    GeneralPage* general = settingsWindow->general();
    general->setLanguages(languages);
    general->showLanguage(currentLanguage);
    general->showRecordButton(showHideAction->isChecked());
    general->setPrintKeyActive(globalKey && globalKey->active());
    settingsWindow->present();
}

// As a click on the language's entry in the tray menu.
void MainWindow::onLanguageChosenInSettings(const QString& code)
{
    for (QAction* action : languageActions) {
        if (action->data().toString() == code && action->isEnabled() && !action->isChecked())
            action->trigger();
    }
}
