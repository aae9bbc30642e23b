#include "UploadTransfer.h"

#include "MultipartFileDevice.h"
#include "ResumableRules.h"
#include "ResumableUpload.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {
// How long asking why an upload broke may take: a service that answers
// refusals answers this at once (ms).
constexpr int kAskTimeoutMs = 10000;

// How long the service may take to say whether it takes uploads in pieces
// (ms). One that does answers at once; an older one that never answers
// OPTIONS costs the upload no more than this before the single POST goes.
constexpr int kDiscoveryTimeoutMs = 4000;
} // namespace

UploadTransfer::UploadTransfer(QObject* parent)
    : QObject(parent)
    , manager(this)
{
}

void UploadTransfer::start(quint64 serial, const UploadRequest& request)
{
    abort();
    currentSerial = serial;
    upload = request;
    discover();
}

// The question goes without the key: the answer is the same for everyone.
void UploadTransfer::discover()
{
    QNetworkRequest question(ResumableRules::filesUrl(upload.url));
    question.setTransferTimeout(kDiscoveryTimeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(question, "OPTIONS");
    currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDiscovered(reply); });
}

void UploadTransfer::onDiscovered(QNetworkReply* reply)
{
    if (reply != currentReply)
        return;
    currentReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ResumableRules::isOffered(status, reply->rawHeader("Tus-Version"), reply->rawHeader("Tus-Extension")))
        startResumable();
    else
        startSinglePost();
}

void UploadTransfer::startResumable()
{
    const qint64 fileSize = QFileInfo(upload.filePath).size();
    if (fileSize <= 0) {
        emit failed(currentSerial, QStringLiteral("Can not open file: ") + upload.filePath);
        return;
    }
    resumable = new ResumableUpload(manager, upload, fileSize, this);
    const quint64 serial = currentSerial;
    connect(resumable, &ResumableUpload::progressed, this,
            [this, serial](int percent) { emit progressed(serial, percent); });
    connect(resumable, &ResumableUpload::ended, this, [this](const UploadAnswer& answer) {
        resumable->deleteLater();
        resumable = nullptr;
        report(answer);
    });
    resumable->start();
}

void UploadTransfer::startSinglePost()
{
    auto body = std::make_unique<MultipartFileDevice>(upload.filePath, upload.form);
    if (!body->open(QIODevice::ReadOnly)) {
        emit failed(currentSerial, QStringLiteral("Can not open file: ") + body->errorString());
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
    if (resumable) {
        disconnect(resumable, nullptr, this, nullptr);
        resumable->abandon();
        resumable->deleteLater();
        resumable = nullptr;
    }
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

// The only place a single POST's outcome is judged: the network layer
// tells of a failure through errorOccurred() and then through finished(),
// and the user is to hear of it once.
void UploadTransfer::onReplyFinished(QNetworkReply* reply)
{
    if (reply != currentReply)
        return;
    currentReply = nullptr;
    reply->deleteLater();
    const UploadAnswer answer = judgeUploadAnswer(
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error() != QNetworkReply::NoError,
        reply->error() == QNetworkReply::OperationCanceledError, reply->errorString(), reply->readAll());
    if (answer.kind == UploadAnswer::Kind::NoAnswer)
        askWhyRefused(reply);
    else
        report(answer);
}

// A service that refuses an upload from its headers (no valid key, a used
// up quota) answers at once and stops reading; the network layer does not
// read an answer while it still sends, and reports only a broken
// connection. The same question without the body gets the answer itself.
void UploadTransfer::askWhyRefused(QNetworkReply* failedPost)
{
    postError = failedPost->errorString();
    QNetworkRequest ask = failedPost->request();
    ask.setRawHeader("Upload-Length",
                     QByteArray::number(ask.header(QNetworkRequest::ContentLengthHeader).toLongLong()));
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
        emit refused(currentSerial, status, refusalReason(reply->readAll()));
    else
        emit failed(currentSerial, postError);
}

// Both ways of sending end here, so the user hears the same of the same
// answer whichever way the recording went.
void UploadTransfer::report(const UploadAnswer& answer)
{
    switch (answer.kind) {
    case UploadAnswer::Kind::Answer:
        emit succeeded(currentSerial, answer.text);
        return;
    case UploadAnswer::Kind::Refusal:
        emit refused(currentSerial, answer.httpStatus, answer.text);
        return;
    case UploadAnswer::Kind::NoAnswer:
    case UploadAnswer::Kind::Failure:
        emit failed(currentSerial, answer.text);
        return;
    }
}
