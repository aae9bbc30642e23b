#include "UploadTransfer.h"

#include "MultipartFileDevice.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {
// The service's refusal texts are one short line; anything longer is not
// shown to the user (characters).
constexpr int kMaxReasonLength = 300;

// How long asking why an upload broke may take: a service that answers
// refusals answers this at once (ms).
constexpr int kAskTimeoutMs = 10000;

QString shortReason(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body).trimmed();
    if (text.size() > kMaxReasonLength || text.contains(QLatin1Char('<')))
        return QString();
    return text.section(QLatin1Char('\n'), 0, 0);
}
} // namespace

UploadTransfer::UploadTransfer(QObject* parent)
    : QObject(parent)
    , manager(this)
{
}

void UploadTransfer::start(quint64 serial, const UploadRequest& upload)
{
    abort();
    currentSerial = serial;
    auto body = std::make_unique<MultipartFileDevice>(upload.filePath, upload.form);
    if (!body->open(QIODevice::ReadOnly)) {
        emit failed(serial, QStringLiteral("Can not open file: ") + body->errorString());
        return;
    }
    QNetworkRequest request(upload.url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("multipart/form-data; boundary=") + upload.form.boundary);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    // The device can seek back by itself; a copy of a long recording in
    // memory is exactly what streaming from the file avoids.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    if (!upload.bearerKey.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + upload.bearerKey);

    QNetworkReply* reply = manager.post(request, body.get());
    body.release()->setParent(reply);
    currentReply = reply;
    // Each connection names its own reply, so a late signal of a reply that
    // was already replaced can never be taken for the current one's.
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, reply](qint64 sent, qint64 total) { onUploadProgress(reply, sent, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}


// Drops the current transfer without a report. A reply that has already
// finished but whose finished() is still on its way is dropped as well.
void UploadTransfer::abort()
{
    if (!currentReply)
        return;
    QNetworkReply* reply = currentReply;
    currentReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void UploadTransfer::onUploadProgress(QNetworkReply* reply, qint64 bytesSent, qint64 bytesTotal)
{
    if (reply != currentReply)
        return;
    const int percent = uploadPercent(bytesSent, bytesTotal);
    if (percent >= 0)
        emit progressed(currentSerial, percent);
}

// The only place a transfer's outcome is reported: the network layer tells of
// a failure through errorOccurred() and then through finished(), and the user
// is to hear of it once.
void UploadTransfer::onReplyFinished(QNetworkReply* reply)
{
    if (reply != currentReply)
        return;
    currentReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 429) {
        emit refused(currentSerial, status, shortReason(reply->readAll()));
        return;
    }
    if (status == 0 && reply->error() != QNetworkReply::NoError
        && reply->error() != QNetworkReply::OperationCanceledError) {
        askWhyRefused(reply);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit failed(currentSerial, reply->errorString());
        return;
    }
    emit succeeded(currentSerial, QString::fromLatin1(reply->readAll()));
}

// A service that refuses an upload from its headers (no valid key, a used
// up quota) answers at once and stops reading; the network layer does not
// read an answer while it still sends, and reports only a broken
// connection. The same question without the body gets the answer itself.
void UploadTransfer::askWhyRefused(QNetworkReply* failedPost)
{
    postError = failedPost->errorString();
    QNetworkRequest ask = failedPost->request();
    ask.setRawHeader("Upload-Length", QByteArray::number(ask.header(QNetworkRequest::ContentLengthHeader).toLongLong()));
    ask.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    ask.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    ask.setTransferTimeout(kAskTimeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(ask, "OPTIONS");
    currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAskFinished(reply); });
}

void UploadTransfer::onAskFinished(QNetworkReply* reply)
{
    if (reply != currentReply)
        return;
    currentReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 429)
        emit refused(currentSerial, status, shortReason(reply->readAll()));
    else
        emit failed(currentSerial, postError);
}
