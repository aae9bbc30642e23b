/*
 * Carries out one desktop portal request at a time. call() makes a fresh handle token, works out
 * from the bus's unique name and that token the Request object path the portal will use, and sends
 * the method asynchronously. The Response subscription made in the constructor covers every path,
 * and onResponse keeps only the answer for m_requestPath. onCalled handles the method's own reply,
 * which can report a failure or name a different Request path. m_callId drops replies of calls
 * that forget() or a later call() has replaced. The static helpers give other code the same
 * service, desktop object and session Close call.
 */
#include "PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// Responses of a Request.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// The session bus is fetched on each use, and every call and subscription here goes through it.
QDBusConnection bus() { return QDBusConnection::sessionBus(); }

// A result map can arrive still marshalled as a QDBusArgument or already converted to a map, and
// both cases end as a QVariantMap.
QVariantMap toMap(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

} // namespace

PortalRequest::PortalRequest(const QString &interface, const QString &tokenPrefix, QObject *parent)
    : QObject(parent)
    , m_interface(interface)
    , m_tokenPrefix(tokenPrefix)
{
    // ":1.42" becomes "1_42" in the portal's object paths.
    m_senderPath = bus().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // An empty path subscribes to Response from every object of the service, so answers for
    // Requests whose path is not known yet are not lost; onResponse picks out ours.
    connectSignal(QString(), kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

QString PortalRequest::newToken()
{
    // Example: prefix "shot", third token and random number 12345 give "shot3_12345". The counter
    // keeps tokens distinct within a run, and the random part makes a repeat across runs unlikely.
    return QStringLiteral("%1%2_%3")
        .arg(m_tokenPrefix)
        .arg(++m_tokenCounter)
        .arg(QRandomGenerator::global()->generate());
}

QString PortalRequest::newSessionToken(QString *sessionPath)
{
    const QString token = newToken();
    *sessionPath = QStringLiteral("%1/session/%2/%3").arg(kDesktopPath, m_senderPath, token);
    return token;
}

void PortalRequest::call(const QString &method, const QList<QVariant> &leadingArguments, QVariantMap options)
{
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The path is set before the call is sent, so a Response that arrives before the method's
    // reply still matches.
    m_requestPath = QStringLiteral("%1/request/%2/%3").arg(kDesktopPath, m_senderPath, token);
    QDBusMessage message = desktopCall(m_interface, method);
    QList<QVariant> arguments = leadingArguments;
    arguments << options;
    message.setArguments(arguments);
    // The lambda captures this id, so onCalled can tell when a newer call or forget() has replaced
    // this call.
    const quint64 callId = ++m_callId;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, callId](QDBusPendingCallWatcher *w) { onCalled(w, callId); });
}

void PortalRequest::onCalled(QDBusPendingCallWatcher *watcher, quint64 callId)
{
    watcher->deleteLater();
    // An empty path means onResponse has already taken the answer or forget() cleared it, and the
    // reply changes nothing.
    if (callId != m_callId || m_requestPath.isEmpty())
        return; // forgotten, or already answered
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        m_requestPath.clear();
        emit failed(Failure::Refused, reply.error().message());
        return;
    }
    // Portals older than the handle_token convention answer elsewhere.
    m_requestPath = reply.value().path();
}

void PortalRequest::forget()
{
    m_requestPath.clear();
    // Bumping the id also voids the reply of the call still in flight, not just its Response.
    ++m_callId;
}

void PortalRequest::onResponse(const QDBusMessage &message)
{
    // A Response needs at least the response code and the results map.
    if (m_requestPath.isEmpty() || message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    m_requestPath.clear();
    const uint code = message.arguments().at(0).toUInt();
    if (code == kResponseSuccess)
        emit answered(toMap(message.arguments().at(1)));
    else
        emit failed(code == kResponseCancelled ? Failure::Cancelled : Failure::Ended, QString());
}

QDBusMessage PortalRequest::desktopCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kDesktopPath, interface, method);
}

bool PortalRequest::connectSignal(const QString &path, const QString &interface, const QString &name, QObject *receiver,
                                  const char *slot)
{
    return bus().connect(kService, path, interface, name, receiver, slot);
}

QString PortalRequest::desktopPath() { return kDesktopPath; }

void PortalRequest::closeSession(const QString &sessionPath)
{
    bus().asyncCall(QDBusMessage::createMethodCall(kService, sessionPath, kSession, QStringLiteral("Close")));
}
