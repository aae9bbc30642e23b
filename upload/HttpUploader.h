#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Posts one block of bytes as a single-part multipart/form-data body and
// reports the whole percentage sent, the reply text, or one error text.
//
// At most one transfer runs: a new upload() silently abandons the running one
// (nothing more is heard of it), and so does destruction. Arguments that are
// refused (invalid URL, no data) report an error at once and leave a running
// transfer alone. Every transfer ends in exactly one finished() or one
// error(). GUI thread only; receivers may run modal dialogs.
class HttpUploader : public QObject
{
    Q_OBJECT

public:
    explicit HttpUploader(QObject* parent = nullptr);
    ~HttpUploader() override;

    void upload(const QUrl& url, const QByteArray& data, const QString& name, const QString& fileName,
                const QString& contentType, const QString& boundary);

signals:
    void progressChanged(double progress);
    void finished(const QString& answer);
    void error(const QString& error);

private:
    void abort();
    void onUploadProgress(QNetworkReply* reply, qint64 bytesSent, qint64 bytesTotal);
    void onReplyFinished(QNetworkReply* reply);
    void release();

    QNetworkAccessManager networkManager;
    QPointer<QNetworkReply> currentReply;
    QByteArray answer;
};
