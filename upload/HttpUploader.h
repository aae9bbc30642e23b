#pragma once

#include "UploadRules.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class UploadTransfer;

// Posts a recording's file as a single-part multipart/form-data body, or,
// where the service offers it, in pieces that survive a broken connection
// or a restart of the service, and reports the whole percentage sent, the
// reply text, a refusal by the service (401: no valid key, 429: over a
// limit) or one error text, the same whichever way the file went.
//
// The file is read and sent on a thread of the uploader's own, piece by
// piece: neither its size in memory nor a read of it on the caller's thread.
// The file must stay unchanged until the transfer has ended.
//
// At most one transfer runs: a new upload() silently abandons the running one
// (nothing more is heard of it), and so does destruction. Arguments that are
// refused (invalid URL, no file or an empty one) report an error at once and
// leave a running transfer alone. Every transfer ends in exactly one
// finished(), refused() or error(). GUI thread only; receivers may run modal
// dialogs.
class HttpUploader : public QObject
{
    Q_OBJECT

public:
    explicit HttpUploader(QObject* parent = nullptr);
    ~HttpUploader() override;

    // `bearerKey` goes out as "Authorization: Bearer KEY" when not empty.
    void upload(const QUrl& url, const QString& filePath, const UploadForm& form, const QByteArray& bearerKey = {});

signals:
    void progressChanged(double progress);
    void finished(const QString& answer);
    void refused(int httpStatus, const QString& reason);
    void error(const QString& error);

private:
    void connectTransfer();
    bool isCurrent(quint64 serial);

    QThread network;
    std::unique_ptr<UploadTransfer> transfer;
    // Numbers the transfers; reports of any but the running one are dropped.
    quint64 serial = 0;
    bool running = false;
};
