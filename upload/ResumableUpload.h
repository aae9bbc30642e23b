#pragma once

#include "ResumableRules.h"
#include "UploadRequest.h"
#include "UploadRules.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One recording sent to a service that takes uploads in pieces: the upload
// is created, then the file goes out a piece at a time, each read from the
// file as it is sent. When a piece fails (no answer, a server error, an
// offset that no longer matches) the service is asked how much it holds and
// the upload goes on from there, with a few tries and growing waits per
// streak of failures; a try that gets further starts the streak over.
//
// Ends in exactly one ended(): the service's answer to the piece that
// completed the upload, its refusal, or the failure that used up the tries.
// Lives on the transfer thread, beside the manager it sends through.
class ResumableUpload : public QObject
{
    Q_OBJECT

public:
    // `manager` must outlive this object. `fileSize` is the recording's
    // size when the transfer began, above zero.
    ResumableUpload(QNetworkAccessManager& manager, const UploadRequest& request, qint64 fileSize,
                    QObject* parent = nullptr);
    ~ResumableUpload() override;

    void start();
    // Ends without a report; an upload the service already holds part of
    // is removed there (its expiry would do it only a day later).
    void abandon();

signals:
    // The whole percentage of the file the service has been sent.
    void progressed(int percent);
    void ended(const UploadAnswer& answer);

private:
    // What the next try after a failure does.
    enum class Retry { Create, AskOffset };

    QNetworkRequest protocolRequest(const QUrl& url) const;
    QNetworkReply* track(QNetworkReply* reply);
    void dropReply();
    void create();
    void onCreated(QNetworkReply* reply);
    void sendNext();
    void watchPiece(qint64 sent);
    void onPatched(QNetworkReply* reply);
    void onPatchAccepted(QNetworkReply* reply);
    void askOffset();
    void onAsked(QNetworkReply* reply);
    void resumeFrom(qint64 offset);
    void reportSent(qint64 bytes);
    void retryLater(Retry next, const QString& why);
    void finish(const UploadAnswer& answer);
    void finishWith(const QString& failure);

    QNetworkAccessManager& manager;
    const UploadRequest request;
    const qint64 fileSize;
    // The upload's own address, once the service created it.
    QUrl uploadUrl;
    // What the service said it holds last, and the most it ever did (bytes).
    qint64 heldBytes = 0;
    qint64 mostHeldBytes = 0;
    // The stretch the running PATCH carries.
    ResumableRules::Chunk sending;
    int failedTries = 0;
    // The empty PATCH that asks for the stored outcome was answered without it.
    bool outcomeAsked = false;
    bool done = false;
    int lastPercent = -1;
    QString lastFailure;
    QPointer<QNetworkReply> currentReply;
    QTimer retryTimer;
    // Gives up a piece whose connection stopped moving.
    QTimer stallTimer;
    bool stalled = false;
    Retry retryStep = Retry::AskOffset;
};
