#include "AbandonedUploadRemoval.h"

#include "ResumableRules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

AbandonedUploadRemoval::AbandonedUploadRemoval(QNetworkAccessManager& manager, const QNetworkRequest& request)
    : QObject(&manager)
    , manager(manager)
    , request(request)
{
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &AbandonedUploadRemoval::send);
}

void AbandonedUploadRemoval::start(QNetworkAccessManager& manager, const QNetworkRequest& request)
{
    // Owned by the manager from here (its QObject parent).
    (new AbandonedUploadRemoval(manager, request))->send();
}

void AbandonedUploadRemoval::send()
{
    QNetworkReply* reply = manager.sendCustomRequest(request, "DELETE");
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAnswered(reply); });
}

// Only a busy or unreachable service is asked again: any other answer (204
// removed, 404 already gone, a refusal) is final.
void AbandonedUploadRemoval::onAnswered(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<int> delayMs = ResumableRules::retryDelayMs(failedTries);
    if (!ResumableRules::isRetryable(status) || !delayMs) {
        deleteLater();
        return;
    }
    ++failedTries;
    retryTimer.start(*delayMs);
}
