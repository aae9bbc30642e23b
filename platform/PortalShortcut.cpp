#include "PortalShortcut.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The key suggested to the desktop (XDG shortcut notation).
const QString kPreferredTrigger = QStringLiteral("Print");

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

} // namespace

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcutEntry &entry)
{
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
{
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
    m_senderPath = bus().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Subscribed for every path before any call, so no answer is missed.
    bus().connect(kService, QString(), kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    bus().connect(kService, kDesktopPath, kShortcuts, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
}

PortalShortcut::~PortalShortcut()
{
    if (!m_sessionPath.isEmpty() && m_step == Step::Bound)
        bus().asyncCall(QDBusMessage::createMethodCall(kService, m_sessionPath, kSession, QStringLiteral("Close")));
}

void PortalShortcut::start()
{
    if (m_step != Step::Idle)
        return;
    if (!bus().isConnected()) {
        give(tr("no session D-Bus"));
        return;
    }
    m_step = Step::Checking;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kDesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kShortcuts << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError() || reply.value().toUInt() == 0) {
            give(tr("the desktop offers no global shortcuts"));
            return;
        }
        m_step = Step::CreatingSession;
        const QString sessionToken = QStringLiteral("vidlarkkey%1").arg(QRandomGenerator::global()->generate());
        m_sessionPath = QStringLiteral("%1/session/%2/%3").arg(kDesktopPath, m_senderPath, sessionToken);
        request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), sessionToken}});
    });
}

void PortalShortcut::request(const QString &method, const QList<QVariant> &leading, QVariantMap options)
{
    const QString token =
        QStringLiteral("vidlarkkey%1_%2").arg(++m_tokenCounter).arg(QRandomGenerator::global()->generate());
    options.insert(QStringLiteral("handle_token"), token);
    m_requestPath = QStringLiteral("%1/request/%2/%3").arg(kDesktopPath, m_senderPath, token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kDesktopPath, kShortcuts, method);
    QList<QVariant> arguments = leading;
    arguments << options;
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError())
            give(reply.error().message());
        else if (reply.value().path() != m_requestPath)
            m_requestPath = reply.value().path(); // portals older than handle_token
    });
}

void PortalShortcut::onResponse(const QDBusMessage &message)
{
    if (message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    m_requestPath.clear();
    if (message.arguments().at(0).toUInt() != 0) {
        give(tr("the desktop did not bind the shortcut"));
        return;
    }
    if (m_step == Step::CreatingSession) {
        m_step = Step::Binding;
        const QList<PortalShortcutEntry> shortcuts {{m_id,
                                                     {{QStringLiteral("description"), m_description},
                                                      {QStringLiteral("preferred_trigger"), kPreferredTrigger}}}};
        request(QStringLiteral("BindShortcuts"),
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
    if (message.arguments().at(0).value<QDBusObjectPath>().path() == m_sessionPath
        && message.arguments().at(1).toString() == m_id)
        emit activated();
}

void PortalShortcut::give(const QString &reason)
{
    m_step = Step::Over;
    m_requestPath.clear();
    emit unavailable(reason);
}
