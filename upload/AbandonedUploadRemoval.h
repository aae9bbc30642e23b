#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Removes what a service holds of a resumable upload the user replaced
// with a new one, instead of leaving it there until it expires. The
// service may still be working on the piece whose connection was just
// dropped, and then answers that it is busy (409): asked again a little
// later, on the retry schedule of the upload itself. Nobody waits for it
// and nothing is reported; it deletes itself when done, or with the
// manager (its parent), whichever comes first.
class AbandonedUploadRemoval : public QObject
{
    Q_OBJECT

public:
    // Starts at once. `request` addresses the upload and carries the
    // protocol's and the key's headers.
    static void start(QNetworkAccessManager& manager, const QNetworkRequest& request);

private:
    AbandonedUploadRemoval(QNetworkAccessManager& manager, const QNetworkRequest& request);
    void send();
    void onAnswered(QNetworkReply* reply);

    QNetworkAccessManager& manager;
    const QNetworkRequest request;
    QTimer retryTimer;
    int failedTries = 0;
};
