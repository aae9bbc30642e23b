/*
 * Runs the two-step check of an upload service. GET /healthz must answer 200 with body "ok"; only
 * then is OPTIONS /upload.php sent, carrying the key. The member reply names the one request still
 * awaited, and each handler compares its reply with it, so answers of a replaced check are
 * dropped. Connection failures are told apart from HTTP answers by whether a status code arrived.
 * report clears reply before emitting finished, so running() is false in any slot connected to it.
 */
#include "ServiceCheck.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace {
// What /healthz of the service answers, and what a refusal's first line may
// say before it is cut for a one-line message (characters).
const QByteArray kHealthyAnswer = QByteArrayLiteral("ok");
constexpr int kDetailChars = 200;

// Gives 0 when no HTTP status arrived, since an invalid QVariant converts to 0.
int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// The first line of an answer's body, as the service words its refusals.
QString firstLine(const QByteArray& body)
{
    // body.left takes the first 200 bytes; of those, only the text before the first newline is
    // kept.
    return QString::fromUtf8(body.left(kDetailChars)).section(QLatin1Char('\n'), 0, 0).trimmed();
}
} // namespace

ServiceCheck::ServiceCheck(QObject* parent)
    : QObject(parent)
    , manager(this)
{
}

void ServiceCheck::start(const QString& serviceUrl, const QString& uploadKey)
{
    // Forgotten first, so its abort is not taken for an outcome.
    if (QNetworkReply* replaced = reply) {
        // reply is cleared before abort, so the aborted reply's finished handler, which may run
        // during abort, finds it is not the awaited one and reports nothing.
        reply = nullptr;
        replaced->abort();
    }
    // Trimmed like serviceBase, so "host/" and "host" lead to the same request URLs.
    base = serviceUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    key = uploadKey;
    // A previous check's TLS errors must not colour this one's outcome.
    tlsProblem.clear();
    QNetworkReply* health = send(QStringLiteral("/healthz"), "GET");
    connect(health, &QNetworkReply::finished, this, [this, health] { onHealthAnswered(health); });
}

QNetworkReply* ServiceCheck::send(const QString& path, const QByteArray& method)
{
    QNetworkRequest request(QUrl(base + path));
    // The transfer timeout aborts a request when no data moves for kTimeoutMs. The abort arrives
    // as OperationCanceledError, which is reported as TimedOut.
    request.setTransferTimeout(kTimeoutMs);
    // A redirect is answered, not followed: the key goes to this address only.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Only the OPTIONS question carries the key; /healthz is asked without it, and an empty key
    // sends no header at all.
    if (method == "OPTIONS" && !key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    QNetworkReply* sent = manager.sendCustomRequest(request, method);
    // Each send replaces reply. The health reply is no longer awaited once the second request goes
    // out, but its handler has already run by then.
    reply = sent;
    // The errors are only recorded, never ignored, so the handshake still fails and this text is
    // ready when the reply ends.
    connect(sent, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& error : errors)
            texts.append(error.errorString());
        tlsProblem = texts.join(QStringLiteral("; "));
    });
    return sent;
}

void ServiceCheck::onHealthAnswered(QNetworkReply* answered)
{
    // Scheduled first, so every return path below frees the reply.
    answered->deleteLater();
    if (answered != reply || reportConnectionFailure(answered))
        return;
    const int status = statusOf(answered);
    // Both must hold: a 200 with another body, or "ok" with a 404, is NotOurs, with detail such as
    // "/healthz: HTTP 404".
    if (status != 200 || answered->readAll().trimmed() != kHealthyAnswer) {
        report(Outcome::NotOurs, QStringLiteral("/healthz: HTTP %1").arg(status));
        return;
    }
    // The second request starts from this handler, so a check never has two requests out at once.
    QNetworkReply* question = send(QStringLiteral("/upload.php"), "OPTIONS");
    connect(question, &QNetworkReply::finished, this, [this, question] { onUploadQuestionAnswered(question); });
}

void ServiceCheck::onUploadQuestionAnswered(QNetworkReply* answered)
{
    answered->deleteLater();
    if (answered != reply || reportConnectionFailure(answered))
        return;
    const int status = statusOf(answered);
    // 204 is the usual empty answer to OPTIONS; both codes count as accepted.
    if (status == 200 || status == 204)
        report(Outcome::Accepted);
    else if (status == 401)
        report(key.isEmpty() ? Outcome::KeyNeeded : Outcome::KeyRefused);
    else
        report(Outcome::Refused, QStringLiteral("HTTP %1 %2").arg(status).arg(firstLine(answered->readAll())));
}

bool ServiceCheck::reportConnectionFailure(QNetworkReply* answered)
{
    // Any status, even 500, is an HTTP answer and is left to the caller.
    if (answered->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    switch (answered->error()) {
    case QNetworkReply::ConnectionRefusedError:
        report(Outcome::ConnectionRefused);
        break;
    case QNetworkReply::HostNotFoundError:
        report(Outcome::HostNotFound, answered->url().host());
        break;
    // The transfer timeout cancels the request.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        report(Outcome::TimedOut);
        break;
    case QNetworkReply::SslHandshakeFailedError:
        // The gathered sslErrors texts name the certificate problem, so they are preferred to the
        // generic errorString.
        report(Outcome::TlsFailed, tlsProblem.isEmpty() ? answered->errorString() : tlsProblem);
        break;
    // Something listens there but does not speak HTTP as a web server does.
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::RemoteHostClosedError:
        report(Outcome::NotOurs, answered->errorString());
        break;
    default:
        // Other errors count as TLS failures when sslErrors reported something during this check.
        report(tlsProblem.isEmpty() ? Outcome::NetworkFailed : Outcome::TlsFailed,
               tlsProblem.isEmpty() ? answered->errorString() : tlsProblem);
        break;
    }
    return true;
}

void ServiceCheck::report(Outcome outcome, const QString& detail)
{
    // Cleared first, so running() is false for slots of finished, and any later answer of this
    // reply is taken as stale.
    reply = nullptr;
    emit finished(outcome, detail);
}

QString ServiceCheck::describe(Outcome outcome, const QString& detail)
{
    switch (outcome) {
    case Outcome::Accepted:
        return tr("This is a Vidlark upload service, and it takes uploads from this computer.");
    case Outcome::ConnectionRefused:
        return tr("Nothing answers at this address (connection refused). Check the address and whether the service "
                  "runs.");
    case Outcome::HostNotFound:
        return tr("No computer is known by the name %1 (host not found).").arg(detail);
    case Outcome::TimedOut:
        // kTimeoutMs / 1000 gives 8 seconds in the message.
        return tr("No answer within %1 seconds.").arg(kTimeoutMs / 1000);
    case Outcome::NotOurs:
        return tr("Something answers at this address, but it is not a Vidlark upload service (%1).").arg(detail);
    case Outcome::TlsFailed:
        return tr("The secure connection failed: %1").arg(detail);
    case Outcome::KeyNeeded:
        return tr("This service takes uploads only with an upload key, and none is stored for it. Ask its operator "
                  "for one.");
    case Outcome::KeyRefused:
        return tr("The service refused the upload key: it is wrong or was revoked.");
    case Outcome::Refused:
        return tr("The service refuses uploads: %1").arg(detail);
    case Outcome::NetworkFailed:
        break;
    }
    // NetworkFailed breaks out of the switch to reach this line.
    return tr("The service could not be reached: %1").arg(detail);
}
