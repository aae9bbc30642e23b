#include "HttpUploader.h"

#include "UploadTransfer.h"

#include <QFileInfo>

HttpUploader::HttpUploader(QObject* parent)
    : QObject(parent)
    , transfer(std::make_unique<UploadTransfer>())
{
    network.setObjectName(QStringLiteral("upload"));
    transfer->moveToThread(&network);
    connectTransfer();
    network.start();
}

// Abandons a running transfer: it is deleted on its own thread (with its
// connection and its file), then that thread ends. Only here does the
// caller wait, for as long as closing one connection takes.
HttpUploader::~HttpUploader()
{
    disconnect(transfer.get(), nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        transfer.get(), [this] { transfer.reset(); }, Qt::BlockingQueuedConnection);
    network.quit();
    network.wait();
}

void HttpUploader::connectTransfer()
{
    connect(transfer.get(), &UploadTransfer::progressed, this, [this](quint64 number, int percent) {
        if (running && number == serial)
            emit progressChanged(double(percent));
    });
    connect(transfer.get(), &UploadTransfer::succeeded, this, [this](quint64 number, const QString& answer) {
        if (isCurrent(number))
            emit finished(answer);
    });
    connect(transfer.get(), &UploadTransfer::refused, this, [this](quint64 number, int status, const QString& reason) {
        if (isCurrent(number))
            emit refused(status, reason);
    });
    connect(transfer.get(), &UploadTransfer::failed, this, [this](quint64 number, const QString& text) {
        if (isCurrent(number))
            emit error(text);
    });
}

// True once for the running transfer's outcome, which ends it before anyone
// is told: a receiver may start the next upload from its handler.
bool HttpUploader::isCurrent(quint64 number)
{
    if (!running || number != serial)
        return false;
    running = false;
    return true;
}

void HttpUploader::upload(const QUrl& url, const QString& filePath, const UploadForm& form, const QByteArray& bearerKey)
{
    if (!url.isValid()) {
        emit error(QStringLiteral("Invalid url: ") + url.toString());
        return;
    }
    // The size alone, not the contents: nothing of the file is read here.
    if (filePath.isEmpty() || QFileInfo(filePath).size() <= 0) {
        emit error(QStringLiteral("Empty data"));
        return;
    }
    ++serial;
    running = true;
    const UploadRequest request {url, filePath, form, bearerKey};
    UploadTransfer* target = transfer.get();
    const quint64 number = serial;
    QMetaObject::invokeMethod(
        target, [target, number, request] { target->start(number, request); }, Qt::QueuedConnection);
}
