#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;

// The desktop portal's way of answering (org.freedesktop.portal.Request), for
// one client of one portal interface: a method call returns at once with the
// path of a Request object, and the answer comes later, when the user or the
// desktop has decided, as that object's Response signal.
//
// Each call carries a handle token of its own, so the Request's path is known
// before the call. Response is subscribed for every path when this object is
// made, long before the first call: a subscription made just before a call
// may reach the bus after the portal's answer, which is then lost. A portal
// older than the handle_token convention names another path in its reply,
// which is awaited instead.
//
// One request at a time. Asynchronous, on the thread the object lives in (the
// GUI's): nothing here waits for the user.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        Cancelled, // the user said no (response 1)
        Ended, // the portal or the desktop ended the request (response 2 and others)
        Refused, // the call itself failed; its D-Bus error text comes along
    };
    Q_ENUM(Failure)

    // `interface` is the portal interface whose methods are called
    // ("org.freedesktop.portal.ScreenCast"); every token starts with
    // `tokenPrefix`, which names us in the portal's logs.
    PortalRequest(const QString &interface, const QString &tokenPrefix, QObject *parent = nullptr);

    // A token for a new session's session_handle_token, and in `*sessionPath`
    // the path that session will have.
    QString newSessionToken(QString *sessionPath);

    // Calls `method` on the portal with `leadingArguments`, then `options`
    // with its handle_token added; answered() or failed() follows once,
    // unless forget() comes first.
    void call(const QString &method, const QList<QVariant> &leadingArguments, QVariantMap options);
    // Stops waiting: an answer still to come is ignored.
    void forget();

    // A call of `method` of `interface` on the portal's desktop object.
    static QDBusMessage desktopCall(const QString &interface, const QString &method);
    // Connects `slot` of `receiver` to the portal's signal `name` of
    // `interface`, sent by the object at `path` (any object when empty).
    static bool connectSignal(const QString &path, const QString &interface, const QString &name, QObject *receiver,
                              const char *slot);
    static QString desktopPath();
    // Asks the portal to close the session at `sessionPath`; nobody waits for
    // the answer.
    static void closeSession(const QString &sessionPath);

signals:
    void answered(const QVariantMap &results);
    void failed(PortalRequest::Failure failure, const QString &detail);

private slots:
    void onResponse(const QDBusMessage &message);

private:
    void onCalled(QDBusPendingCallWatcher *watcher, quint64 callId);
    QString newToken();

    QString m_interface;
    QString m_tokenPrefix;
    QString m_senderPath; // the bus name as object path element
    QString m_requestPath; // the Request whose Response is awaited
    quint64 m_callId = 0; // the call whose reply counts
    int m_tokenCounter = 0;
};
