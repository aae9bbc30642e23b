#pragma once

#include "UploadRequest.h"
#include "UploadRules.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;
class ResumableUpload;

// Runs uploads on the thread it lives on, so the recording's file is read
// there and never on the GUI thread. Each upload first asks the service
// whether it takes uploads in pieces that survive a broken connection; if
// so the recording goes that way, otherwise as one multipart POST. Every
// report carries the number the transfer was started with; starting
// another or aborting drops the running one without a report.
class UploadTransfer : public QObject
{
    Q_OBJECT

public:
    explicit UploadTransfer(QObject* parent = nullptr);

    void start(quint64 serial, const UploadRequest& request);
    void abort();

signals:
    void progressed(quint64 serial, int percent);
    void succeeded(quint64 serial, const QString& answer);
    void failed(quint64 serial, const QString& error);
    // The service answered 401 or 429; `reason` is its own short text.
    void refused(quint64 serial, int httpStatus, const QString& reason);

private:
    void discover();
    void onDiscovered(QNetworkReply* reply);
    void startResumable();
    void startSinglePost();
    void onUploadProgress(QNetworkReply* reply, qint64 bytesSent, qint64 bytesTotal);
    void onReplyFinished(QNetworkReply* reply);
    void askWhyRefused(QNetworkReply* failedPost);
    void onAskFinished(QNetworkReply* reply);
    void report(const UploadAnswer& answer);

    QNetworkAccessManager manager;
    QPointer<QNetworkReply> currentReply;
    QPointer<ResumableUpload> resumable;
    UploadRequest upload;
    quint64 currentSerial = 0;
    // The failed post's own words, told when asking finds no refusal.
    QString postError;
};
