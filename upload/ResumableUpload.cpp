#include "ResumableUpload.h"

#include "AbandonedUploadRemoval.h"
#include "FileSpanDevice.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// How long creating the upload or asking where it stands may take: these
// carry no video, and a service that is up answers them at once (ms).
constexpr int kQuestionTimeoutMs = 10000;
// How long a piece may go without a byte taken, or without its answer once
// sent (ms). A connection that died without a reset (a laptop that changed
// networks, a proxy that dropped it) tells nothing, and the piece would
// wait forever; past this it is given up and the upload goes on from what
// the service holds. TCP's own retransmissions span about 15 s before a
// healthy but slow link takes a byte again; a service answers a piece that
// does not complete the upload as soon as it has it. The piece that
// completes the upload waits for the service's checks, which take as long
// as they take, so its wait for the answer is not timed.
constexpr int kPieceStallMs = 30000;

// A service whose offsets contradict what was sent cannot be trusted to
// hold the recording whole.
QString offsetMisfit()
{
    return QStringLiteral("The upload service answered with an offset that does not fit the upload");
}

int statusOf(const QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

UploadAnswer judge(QNetworkReply* reply)
{
    return judgeUploadAnswer(statusOf(reply), reply->error() != QNetworkReply::NoError,
                             reply->error() == QNetworkReply::OperationCanceledError, reply->errorString(),
                             reply->readAll());
}
} // namespace

ResumableUpload::ResumableUpload(QNetworkAccessManager& manager, const UploadRequest& request, qint64 fileSize,
                                 QObject* parent)
    : QObject(parent)
    , manager(manager)
    , request(request)
    , fileSize(fileSize)
{
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(kPieceStallMs);
    connect(&stallTimer, &QTimer::timeout, this, [this] {
        if (!currentReply)
            return;
        stalled = true;
        currentReply->abort();
    });
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, [this] {
        if (retryStep == Retry::Create)
            create();
        else
            askOffset();
    });
}

ResumableUpload::~ResumableUpload() { dropReply(); }

// The running request goes without a word to anyone.
void ResumableUpload::dropReply()
{
    stallTimer.stop();
    if (!currentReply)
        return;
    QNetworkReply* reply = currentReply;
    currentReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void ResumableUpload::start() { create(); }

void ResumableUpload::abandon()
{
    if (done)
        return;
    done = true;
    retryTimer.stop();
    dropReply();
    if (!uploadUrl.isEmpty())
        AbandonedUploadRemoval::start(manager, protocolRequest(uploadUrl));
}

QNetworkRequest ResumableUpload::protocolRequest(const QUrl& url) const
{
    QNetworkRequest out(url);
    out.setRawHeader("Tus-Resumable", ResumableRules::kProtocolVersion);
    if (!request.bearerKey.isEmpty())
        out.setRawHeader("Authorization", "Bearer " + request.bearerKey);
    return out;
}

QNetworkReply* ResumableUpload::track(QNetworkReply* reply)
{
    currentReply = reply;
    return reply;
}

void ResumableUpload::create()
{
    QNetworkRequest creation = protocolRequest(ResumableRules::filesUrl(request.url));
    creation.setRawHeader("Upload-Length", QByteArray::number(fileSize));
    creation.setRawHeader("Upload-Metadata", ResumableRules::uploadMetadata(request.form, request.url));
    creation.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    creation.setTransferTimeout(kQuestionTimeoutMs);
    QNetworkReply* reply = track(manager.post(creation, QByteArray()));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCreated(reply); });
}

void ResumableUpload::onCreated(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = statusOf(reply);
    if (status == 201) {
        uploadUrl = ResumableRules::uploadResourceUrl(reply->url(), reply->rawHeader("Location"));
        if (uploadUrl.isEmpty())
            return finishWith(QStringLiteral("The upload service gave no valid address for the upload"));
        failedTries = 0;
        return sendNext();
    }
    if (ResumableRules::isRetryable(status))
        return retryLater(Retry::Create, judge(reply).text);
    const UploadAnswer answer = judge(reply);
    if (answer.kind == UploadAnswer::Kind::Answer)
        return finishWith(QStringLiteral("The upload service did not create the upload (HTTP %1)").arg(status));
    finish(answer);
}

// Sends the piece after what the service holds; once it holds the whole
// file, an empty piece, which the service answers with the upload's
// outcome.
void ResumableUpload::sendNext()
{
    sending = ResumableRules::nextChunk(heldBytes, fileSize);
    auto body = std::make_unique<FileSpanDevice>(request.filePath, sending.offset, sending.length);
    if (!body->open(QIODevice::ReadOnly))
        return finishWith(QStringLiteral("Can not open file: ") + body->errorString());
    QNetworkRequest patch = protocolRequest(uploadUrl);
    patch.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/offset+octet-stream"));
    patch.setHeader(QNetworkRequest::ContentLengthHeader, sending.length);
    patch.setRawHeader("Upload-Offset", QByteArray::number(sending.offset));
    // The piece is read from the file as it goes, as the single upload's
    // body is.
    patch.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply* reply = track(manager.sendCustomRequest(patch, "PATCH", body.get()));
    body.release()->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64) {
        if (reply != currentReply)
            return;
        reportSent(sending.offset + sent);
        watchPiece(sent);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onPatched(reply); });
    stalled = false;
    watchPiece(0);
}

// Started again by every byte the piece gets out; once all are out, kept
// for the answer only where the answer comes at once.
void ResumableUpload::watchPiece(qint64 sent)
{
    const bool completesUpload = sending.offset + sending.length >= fileSize;
    if (sent >= sending.length && completesUpload)
        stallTimer.stop();
    else
        stallTimer.start();
}

void ResumableUpload::onPatched(QNetworkReply* reply)
{
    reply->deleteLater();
    stallTimer.stop();
    if (stalled)
        return retryLater(
            Retry::AskOffset,
            QStringLiteral("The connection to the upload service stopped moving for %1 s").arg(kPieceStallMs / 1000));
    const int status = statusOf(reply);
    if (status == 200)
        return finish(judge(reply));
    if (status >= 200 && status < 300)
        return onPatchAccepted(reply);
    if (ResumableRules::isRetryable(status))
        return retryLater(Retry::AskOffset, judge(reply).text);
    finish(judge(reply));
}

// The service took the piece without an outcome: the upload is not
// complete yet, or it is and the outcome is asked for with an empty piece.
void ResumableUpload::onPatchAccepted(QNetworkReply* reply)
{
    const std::optional<qint64> offset = ResumableRules::parseOffset(reply->rawHeader("Upload-Offset"));
    if (!offset || *offset < sending.offset || *offset > fileSize)
        return finishWith(offsetMisfit());
    if (*offset == fileSize && sending.length == 0) {
        if (outcomeAsked)
            return finishWith(QStringLiteral("The upload service holds the whole recording but gave no link"));
        outcomeAsked = true;
    }
    resumeFrom(*offset);
}

void ResumableUpload::askOffset()
{
    QNetworkRequest question = protocolRequest(uploadUrl);
    question.setTransferTimeout(kQuestionTimeoutMs);
    QNetworkReply* reply = track(manager.head(question));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAsked(reply); });
}

void ResumableUpload::onAsked(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = statusOf(reply);
    if (status == 200) {
        const std::optional<qint64> offset = ResumableRules::parseOffset(reply->rawHeader("Upload-Offset"));
        if (!offset || *offset > fileSize)
            return finishWith(offsetMisfit());
        return resumeFrom(*offset);
    }
    if (ResumableRules::isRetryable(status))
        return retryLater(Retry::AskOffset, judge(reply).text);
    if (status == 404)
        return finishWith(QStringLiteral("The upload service no longer has the unfinished upload"));
    finish(judge(reply));
}

// A try that got the service further than ever starts the failure streak
// over.
void ResumableUpload::resumeFrom(qint64 offset)
{
    if (offset > mostHeldBytes) {
        mostHeldBytes = offset;
        failedTries = 0;
    }
    heldBytes = offset;
    reportSent(offset);
    sendNext();
}

void ResumableUpload::reportSent(qint64 bytes)
{
    const int percent = uploadPercent(bytes, fileSize);
    if (percent >= 0 && percent != lastPercent) {
        lastPercent = percent;
        emit progressed(percent);
    }
}

// `why` is what the user hears if this was the last try: the words for the
// latest failure, as the single POST would give them.
void ResumableUpload::retryLater(Retry next, const QString& why)
{
    if (!why.isEmpty())
        lastFailure = why;
    const std::optional<int> delayMs = ResumableRules::retryDelayMs(failedTries);
    if (!delayMs)
        return finishWith(lastFailure);
    ++failedTries;
    retryStep = next;
    retryTimer.start(*delayMs);
}

void ResumableUpload::finish(const UploadAnswer& answer)
{
    if (done)
        return;
    done = true;
    currentReply = nullptr;
    emit ended(answer);
}

void ResumableUpload::finishWith(const QString& failure) { finish({UploadAnswer::Kind::Failure, 0, failure}); }
