#include "HttpUploader.h"

#include "UploadRules.h"

#include <QNetworkReply>
#include <QNetworkRequest>

HttpUploader::HttpUploader(QObject* parent)
    : QObject(parent)
{
}

HttpUploader::~HttpUploader()
{
    abort();
}

void HttpUploader::upload(const QUrl& url, const QByteArray& data, const QString& name, const QString& fileName,
                          const QString& contentType, const QString& boundary)
{
    answer.clear();
    if (!url.isValid()) {
        emit error(QStringLiteral("Invalid url: ") + url.toString());
        return;
    }
    if (data.isEmpty()) {
        emit error(QStringLiteral("Empty data"));
        return;
    }
    abort();

    const QByteArray body = multipartBody(data, name, fileName, contentType, boundary);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=") + boundary);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

    QNetworkReply* reply = networkManager.post(request, body);
    currentReply = reply;
    // Each connection names its own reply, so a late signal of a reply that
    // was already replaced can never be taken for the current one's.
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, reply](qint64 sent, qint64 total) { onUploadProgress(reply, sent, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

// Abandons the current transfer without a word to the receivers. A reply
// that has already finished but whose finished() is still on its way is
// dropped as well: it belongs to the abandoned transfer.
void HttpUploader::abort()
{
    if (!currentReply)
        return;
    QNetworkReply* reply = currentReply;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) {
        reply->abort();
        reply->close();
    }
    release();
}

void HttpUploader::onUploadProgress(QNetworkReply* reply, qint64 bytesSent, qint64 bytesTotal)
{
    if (reply != currentReply)
        return;
    const int percent = uploadPercent(bytesSent, bytesTotal);
    if (percent >= 0)
        emit progressChanged(double(percent));
}

// The only place a transfer's outcome is reported: the network layer tells of
// a failure through errorOccurred() and then through finished(), and the user
// is to hear of it once.
void HttpUploader::onReplyFinished(QNetworkReply* reply)
{
    if (reply != currentReply)
        return;
    // Released before anyone is told, so a receiver that starts the next
    // upload from inside its handler (or a modal box) is not disturbed.
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = reply->errorString();
        release();
        emit error(text);
        return;
    }
    answer = reply->readAll();
    release();
    emit finished(QString::fromLatin1(answer));
}

void HttpUploader::release()
{
    if (currentReply)
        currentReply->deleteLater();
    currentReply = nullptr;
}
