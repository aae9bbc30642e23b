#pragma once

#include "ServiceAddressRule.h"
#include "ServiceCheck.h"
#include "UploadKeyStore.h"

#include <QSettings>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The upload service: its address (stored as "Service URL" once it is
// entered and valid), "Check", and the upload key, which goes into the
// desktop's secret store and is never shown back. The children carry object
// names ("ServiceAddressEdit", "ServiceAddressProblem", "CheckButton",
// "CheckResult", "UploadKeyEdit", "UploadKeyState") for tests.
class ServicePage : public QWidget
{
    Q_OBJECT

public:
    explicit ServicePage(QWidget* parent = nullptr);

    // The refusal in the user's words; empty for Refusal::None.
    static QString refusalText(ServiceAddressRule::Refusal refusal);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void retranslate();
    QString storedAddress() const;
    void onAddressEdited(const QString& text);
    void onAddressEntered();
    void onKeyEntered();
    void onCheckClicked();
    void onKeyRead(const QString& key, const QString& problem);
    void onKeyChanged(const QString& problem);
    void onChecked(ServiceCheck::Outcome outcome, const QString& detail);
    void showKeyState(bool stored, const QString& problem);

    QSettings settings;
    UploadKeyStore keys;
    ServiceCheck check;
    // The address the running key read and check are for.
    QString checkedAddress;
    // The address whose key state is shown.
    QString keyStateAddress;
    bool checkAfterRead = false;
    QLabel* addressLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QLabel* addressProblem = nullptr;
    QPushButton* checkButton = nullptr;
    QLabel* checkResult = nullptr;
    QLabel* keyLabel = nullptr;
    QLineEdit* keyEdit = nullptr;
    QLabel* keyState = nullptr;
};
