// Interface languages of MainWindow: the "Languages" submenu, installing a
// translation and remembering the choice.
#include "MainWindow.h"

#include "CurrentLanguage.h"
#include "LanguageChoice.h"
#include "LanguageInfo.h"
#include "ResourcePaths.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

namespace {
const QString languageKey = QStringLiteral("Language");
} // namespace

void MainWindow::createLanguageMenu()
{
    // Each table entry becomes one action whose data is its code; linkLanguages maps that code to
    // the code share links carry.
    languagesMenu = new QMenu(&trayMenu);
    languagesMenu->setObjectName(QStringLiteral("LanguagesMenu"));

    for (const LanguageInfo& language : languageTable()) {
        auto* action = new QAction(language.displayName, this);
        action->setObjectName(QStringLiteral("Language_") + language.code);
        action->setData(language.code);
        action->setIcon(QIcon(ResourcePaths::flag(language.flag)));
        languageActions.append(action);
        linkLanguages[language.code] = language.linkCode;
    }

    auto* group = new QActionGroup(&trayMenu);
    group->setExclusive(true);
    for (QAction* action : languageActions) {
        action->setCheckable(true);
        const QString code = action->data().toString();
        // English needs no translation file, as its texts are the sources; any other language
        // without its file stays listed but disabled.
        if (!QFile::exists(ResourcePaths::translation(code)) && code != QLatin1String("en"))
            action->setEnabled(false);
        group->addAction(action);
    }

    languagesMenu->addActions(languageActions);
    connect(group, &QActionGroup::triggered, this, &MainWindow::onChooseLanguage);
    trayMenu.addMenu(languagesMenu);
}

void MainWindow::loadLanguage(const QString& code)
{
    const QString path = ResourcePaths::translation(code);
    // A missing file leaves the current translator, check mark and stored choice untouched.
    if (!QFile::exists(path))
        return;

    delete translator; // also uninstalls it
    translator = new QTranslator(QCoreApplication::instance());
    // Once the old translator is deleted, a file that fails to load leaves none installed, while
    // currentLanguage keeps the old code.
    if (!translator->load(path))
        return;
    // Installing sends the language-change event that reaches changeEvent and retranslates the
    // menu.
    QCoreApplication::installTranslator(translator);
    currentLanguage = code;
    writeLanguageSetting();
    markLanguage(code);
}

void MainWindow::readLanguageSetting()
{
    // A stored code goes straight to loadLanguage. With none stored, only codes with an enabled
    // action enter the locale match: "es_AR" with the Spanish file present yields "es".
    const QVariant stored = settings.value(languageKey);
    if (stored.isValid()) {
        // A stored code is honoured even when no translation carries it.
        loadLanguage(stored.toString());
        settings.sync();
        return;
    }
    QStringList available;
    for (const LanguageInfo& language : languageTable()) {
        if (isLanguageAvailable(language.code))
            available.append(language.code);
    }
    loadLanguage(startupLanguageCode(QLocale::system().name(), available));
}

void MainWindow::writeLanguageSetting()
{
    settings.setValue(languageKey, currentLanguage);
    settings.sync();
}

bool MainWindow::isLanguageAvailable(const QString& code) const
{
    // An enabled action for the code is what counts, so this needs createLanguageMenu to have run.
    for (const QAction* action : languageActions) {
        if (action->data().toString() == code && action->isEnabled())
            return true;
    }
    return false;
}

void MainWindow::markLanguage(const QString& code)
{
    if (settingsWindow)
        settingsWindow->general()->showLanguage(code);
    // The checked entry hides its flag, and every other entry shows its flag again.
    for (QAction* action : languageActions) {
        if (action->data().toString() == code) {
            action->setChecked(true);
            action->setIconVisibleInMenu(false);
        } else {
            action->setIconVisibleInMenu(true);
        }
    }
}

void MainWindow::onChooseLanguage(QAction* action)
{
    const QString code = action->data().toString();
    // Choosing the current language again reloads nothing.
    if (code != currentLanguage)
        loadLanguage(code);
}
