/*
 * Settings page for the upload service's address and key. Typing judges the address live and shows
 * the refusal. Enter stores a valid, changed address in its normalised form and asks the key store
 * about it. The store answers later through keyRead. A Check click first reads the key for the
 * address, and onKeyRead then starts ServiceCheck with that key, guided by checkAfterRead. The
 * Check button is enabled only while the text is valid and no check runs; this is re-judged on
 * edits, language changes and each outcome.
 */
#include "ServicePage.h"

#include "ServiceAddress.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using ServiceAddressRule::Refusal;

ServicePage::ServicePage(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
    // textEdited fires only for the user's typing, so the setText calls here and in
    // onAddressEntered do not trigger it; retranslate judges the text explicitly.
    connect(addressEdit, &QLineEdit::textEdited, this, &ServicePage::onAddressEdited);
    connect(addressEdit, &QLineEdit::editingFinished, this, &ServicePage::onAddressEntered);
    connect(keyEdit, &QLineEdit::editingFinished, this, &ServicePage::onKeyEntered);
    connect(checkButton, &QPushButton::clicked, this, &ServicePage::onCheckClicked);
    connect(&keys, &UploadKeyStore::keyRead, this, &ServicePage::onKeyRead);
    connect(&keys, &UploadKeyStore::changed, this, &ServicePage::onKeyChanged);
    connect(&check, &ServiceCheck::finished, this, &ServicePage::onChecked);
    // Filled before retranslate, whose onAddressEdited call then judges the stored address and
    // sets the button.
    addressEdit->setText(storedAddress());
    retranslate();
}

void ServicePage::buildLayout()
{
    auto* grid = new QGridLayout(this);
    addressLabel = new QLabel(this);
    addressEdit = new QLineEdit(this);
    addressEdit->setObjectName(QStringLiteral("ServiceAddressEdit"));
    addressProblem = new QLabel(this);
    addressProblem->setObjectName(QStringLiteral("ServiceAddressProblem"));
    addressProblem->setWordWrap(true);
    checkButton = new QPushButton(this);
    checkButton->setObjectName(QStringLiteral("CheckButton"));
    checkResult = new QLabel(this);
    checkResult->setObjectName(QStringLiteral("CheckResult"));
    checkResult->setWordWrap(true);
    keyLabel = new QLabel(this);
    keyEdit = new QLineEdit(this);
    keyEdit->setObjectName(QStringLiteral("UploadKeyEdit"));
    // Typed once, never shown: nor the typed characters, nor what is stored.
    keyEdit->setEchoMode(QLineEdit::Password);
    keyState = new QLabel(this);
    keyState->setObjectName(QStringLiteral("UploadKeyState"));
    keyState->setWordWrap(true);

    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(addressEdit, 0, 1);
    grid->addWidget(checkButton, 0, 2);
    grid->addWidget(addressProblem, 1, 1, 1, 2);
    grid->addWidget(checkResult, 2, 1, 1, 2);
    grid->addWidget(keyLabel, 3, 0);
    grid->addWidget(keyEdit, 3, 1, 1, 2);
    grid->addWidget(keyState, 4, 1, 1, 2);
    grid->setRowStretch(5, 1);
}

void ServicePage::retranslate()
{
    setWindowTitle(tr("Upload service"));
    addressLabel->setText(tr("Address:"));
    addressEdit->setPlaceholderText(defaultServiceUrl());
    checkButton->setText(tr("&Check"));
    keyLabel->setText(tr("Upload key:"));
    keyEdit->setPlaceholderText(tr("Type or paste a new key, then press Enter"));
    // Re-judging rewrites the refusal in the new language and sets the button; this also runs once
    // from the constructor.
    onAddressEdited(addressEdit->text());
}

void ServicePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ServicePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Whether a key is stored for the address: the store answers later. Once
    // per address, as a locked store asks the user to unlock it.
    if (keyStateAddress == storedAddress())
        return;
    keyStateAddress = storedAddress();
    // checkAfterRead is left as it is, so this read only updates the key line.
    checkedAddress = keyStateAddress;
    keys.read(checkedAddress);
}

QString ServicePage::storedAddress() const { return configuredServiceUrl(settings); }

QString ServicePage::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Empty:
        return tr("Type the address of the upload service, for example https://videos.example.org");
    case Refusal::Spaces:
        return tr("An address has no spaces inside.");
    case Refusal::BadScheme:
        return tr("The address must start with http:// or https://");
    case Refusal::UserInfo:
        return tr("No user name or password in the address: it would be stored in the clear. Use an upload key.");
    case Refusal::NoHost:
        return tr("The address has no host name.");
    case Refusal::BadHost:
        return tr("This host name is not valid.");
    case Refusal::BadPort:
        return tr("The port must be a number from 1 to 65535.");
    case Refusal::QueryOrFragment:
        return tr("The address may not hold ? or #: the service's paths are added to it.");
    }
    return QString();
}

void ServicePage::onAddressEdited(const QString& text)
{
    const Refusal refusal = ServiceAddressRule::judge(text).refusal;
    addressProblem->setText(refusalText(refusal));
    // The button stays off during a check even for a valid address; onChecked calls this again to
    // turn it back on.
    checkButton->setEnabled(refusal == Refusal::None && !check.running());
}

void ServicePage::onAddressEntered()
{
    const ServiceAddressRule::Verdict verdict = ServiceAddressRule::judge(addressEdit->text());
    // Refused or unchanged addresses are not stored; an unchanged one also keeps the check result
    // and skips the key read.
    if (verdict.refusal != Refusal::None || verdict.address == storedAddress())
        return;
    settings.setValue(QLatin1String(serviceUrlKey), verdict.address);
    settings.sync();
    addressEdit->setText(verdict.address);
    // The old result was for the previous address.
    checkResult->clear();
    // Keys belong to an address: the new one may have none.
    keyStateAddress = verdict.address;
    checkedAddress = verdict.address;
    keys.read(checkedAddress);
}

void ServicePage::onKeyEntered()
{
    // Trimmed, so a pasted key with a trailing newline is stored without it; blank input stores
    // nothing.
    const QString key = keyEdit->text().trimmed();
    // The widget keeps nothing once the store has it.
    keyEdit->clear();
    if (key.isEmpty())
        return;
    keyState->setText(tr("Storing the key..."));
    // The key goes under the stored address, not under unsaved text in the field. The store
    // answers through changed, which onKeyChanged shows.
    keys.write(storedAddress(), key);
}

void ServicePage::onCheckClicked()
{
    // The text is judged again rather than trusting the button state. The check uses the
    // normalised address, which need not be the stored one.
    const ServiceAddressRule::Verdict verdict = ServiceAddressRule::judge(addressEdit->text());
    if (verdict.refusal != Refusal::None)
        return;
    checkButton->setEnabled(false);
    checkResult->setText(tr("Checking..."));
    checkedAddress = verdict.address;
    // The check itself starts in onKeyRead, once the store has answered.
    checkAfterRead = true;
    keys.read(checkedAddress);
}

void ServicePage::onKeyRead(const QString& key, const QString& problem)
{
    // Every read updates the key line, including reads from showEvent and onAddressEntered, which
    // leave checkAfterRead false.
    showKeyState(!key.isEmpty(), problem);
    if (!checkAfterRead)
        return;
    // Cleared before starting, so a later unrelated read does not start another check.
    checkAfterRead = false;
    check.start(checkedAddress, key);
}

void ServicePage::onKeyChanged(const QString& problem)
{
    if (problem.isEmpty())
        keyState->setText(tr("The upload key is stored in the desktop's secret store."));
    else
        keyState->setText(tr("The upload key could not be stored: %1").arg(problem));
}

void ServicePage::showKeyState(bool stored, const QString& problem)
{
    if (!problem.isEmpty())
        keyState->setText(tr("The desktop's secret store could not be read: %1").arg(problem));
    else if (stored)
        keyState->setText(tr("An upload key is stored for this address (not shown)."));
    else
        keyState->setText(tr("No upload key is stored for this address."));
}

void ServicePage::onChecked(ServiceCheck::Outcome outcome, const QString& detail)
{
    checkResult->setText(ServiceCheck::describe(outcome, detail));
    // report cleared the check's reply before emitting, so running() is already false and
    // re-judging enables the button again.
    onAddressEdited(addressEdit->text());
}
