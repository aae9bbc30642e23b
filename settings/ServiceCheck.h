#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// "Check" in the settings window: whether an address leads to a Vidlark
// upload service and whether it would take this computer's uploads. First
// GET /healthz, which the service answers "ok"; then OPTIONS /upload.php
// with the upload key, which the service answers as it would the upload's
// head (a refused key is refused) without reading or storing anything.
// Nothing waits: the outcome arrives as finished(), once per start().
class ServiceCheck : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Accepted, // the service answers and takes uploads (with the key, if one was given)
        ConnectionRefused,
        HostNotFound,
        TimedOut,
        NotOurs, // something answers, but not as the service does
        TlsFailed,
        KeyNeeded, // uploads only with a key, and none was given
        KeyRefused,
        Refused, // another refusal of the upload's head (quota, ...): see detail
        NetworkFailed, // any other failure of the network layer: see detail
    };
    Q_ENUM(Outcome)

    // Long enough for a service across the world behind a slow proxy; short
    // enough that the user is not left wondering (ms, for each of the two requests).
    static constexpr int kTimeoutMs = 8000;

    explicit ServiceCheck(QObject* parent = nullptr);

    // Replaces a check still running, whose outcome is then never reported.
    void start(const QString& serviceUrl, const QString& uploadKey);
    bool running() const { return !reply.isNull(); }

    // The outcome in the user's words (in the current interface language).
    static QString describe(Outcome outcome, const QString& detail);

signals:
    // `detail`: the network layer's or the service's own words, when the
    // outcome has them.
    void finished(ServiceCheck::Outcome outcome, const QString& detail);

private:
    QNetworkReply* send(const QString& path, const QByteArray& method);
    void onHealthAnswered(QNetworkReply* answered);
    void onUploadQuestionAnswered(QNetworkReply* answered);
    // Failures of the connection itself; false when the reply got an HTTP answer.
    bool reportConnectionFailure(QNetworkReply* answered);
    void report(Outcome outcome, const QString& detail = QString());

    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply;
    QString base;
    QString key;
    // Why the TLS handshake failed, gathered before the reply ends.
    QString tlsProblem;
};
