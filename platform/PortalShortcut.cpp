/*
 * Binds one global shortcut through the desktop portal in steps. start reads the portal's version
 * property, createSession asks for a session, and onAnswered, driven by the PortalRequest's
 * answers, binds the shortcut and then marks it bound. m_step records how far the sequence has
 * come, so each answer is read according to the call that caused it. Activations count only once
 * the shortcut is bound. Every failure goes through give, which ends the sequence for good and
 * reports a reason.
 */
#include "PortalShortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The key suggested to the desktop (XDG shortcut notation).
const QString kPreferredTrigger = QStringLiteral("Print");

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

} // namespace

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcutEntry &entry)
{
    // The id goes before the property map; operator>> must read them in the same order.
    arg.beginStructure();
    arg << entry.id << entry.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcutEntry &entry)
{
    arg.beginStructure();
    arg >> entry.id >> entry.properties;
    arg.endStructure();
    return arg;
}

PortalShortcut::PortalShortcut(const QString &id, const QString &description, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_description(description)
    , m_request(new PortalRequest(kShortcuts, QStringLiteral("vidlarkkey"), this))
{
    // Both the entry and its list are registered so that QVariant::fromValue(shortcuts) can be
    // marshalled for BindShortcuts.
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
    connect(m_request, &PortalRequest::answered, this, &PortalShortcut::onAnswered);
    connect(m_request, &PortalRequest::failed, this, [this](PortalRequest::Failure failure, const QString &detail) {
        // A refusal carries its own detail; any other failure gets a generic reason.
        give(failure == PortalRequest::Failure::Refused ? detail : tr("the desktop did not bind the shortcut"));
    });
    // Subscribed once, before any session exists. onActivated filters by step, session and id, so
    // other sessions and shortcuts are dropped.
    PortalRequest::connectSignal(PortalRequest::desktopPath(), kShortcuts, QStringLiteral("Activated"), this,
                                 SLOT(onActivated(QDBusMessage)));
}

PortalShortcut::~PortalShortcut()
{
    // Only a session that reached Bound is closed.
    if (!m_sessionPath.isEmpty() && m_step == Step::Bound)
        PortalRequest::closeSession(m_sessionPath);
}

void PortalShortcut::start()
{
    // start takes effect once. Any later call returns at once, including a call after failure.
    if (m_step != Step::Idle)
        return;
    if (!bus().isConnected()) {
        give(tr("no session D-Bus"));
        return;
    }
    // The step changes before the asynchronous call, so a second start during the check is
    // ignored.
    m_step = Step::Checking;
    QDBusMessage get =
        PortalRequest::desktopCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // The watcher is still emitting finished here, so it is deleted later rather than at once.
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        // A missing interface gives an error and a version of 0 counts as none; either one ends
        // the sequence.
        if (reply.isError() || reply.value().toUInt() == 0) {
            give(tr("the desktop offers no global shortcuts"));
            return;
        }
        createSession();
    });
}

void PortalShortcut::createSession()
{
    m_step = Step::CreatingSession;
    // m_sessionPath is filled with the session's path, which BindShortcuts and onActivated use
    // later.
    const QString sessionToken = m_request->newSessionToken(&m_sessionPath);
    m_request->call(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), sessionToken}});
}

void PortalShortcut::onAnswered()
{
    // The same answered signal ends both CreateSession and BindShortcuts, so the step tells which
    // one this is. An answer in any other step is ignored.
    if (m_step == Step::CreatingSession) {
        m_step = Step::Binding;
        const QList<PortalShortcutEntry> shortcuts {{m_id,
                                                     {{QStringLiteral("description"), m_description},
                                                      {QStringLiteral("preferred_trigger"), kPreferredTrigger}}}};
        // The arguments are the session path, the one shortcut and an empty parent window handle.
        m_request->call(
            QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariant::fromValue(shortcuts), QString()}, {});
    } else if (m_step == Step::Binding) {
        m_step = Step::Bound;
        emit bound();
    }
}

void PortalShortcut::onActivated(const QDBusMessage &message)
{
    if (m_step != Step::Bound || message.arguments().size() < 2)
        return;
    // Argument 0 is the session handle and argument 1 the shortcut id; both must match.
    if (message.arguments().at(0).value<QDBusObjectPath>().path() == m_sessionPath
        && message.arguments().at(1).toString() == m_id)
        emit activated();
}

void PortalShortcut::give(const QString &reason)
{
    // Over is final: onAnswered acts only in CreatingSession and Binding, and start only in Idle,
    // so nothing resumes afterwards.
    m_step = Step::Over;
    m_request->forget();
    emit unavailable(reason);
}
