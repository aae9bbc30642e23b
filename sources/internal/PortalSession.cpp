/*
 * Drives the ScreenCast portal handshake as a chain of asynchronous steps recorded in m_step.
 * GetAll reads the properties; CreateSession, SelectSources and Start go through the shared
 * PortalRequest, whose answers all arrive in onAnswered and are dispatched by the current step;
 * OpenPipeWireRemote is called directly. Every failure passes through fail, which closes the
 * session before emitting failed. close moves to Step::Over, and replies and signals that arrive
 * later check for it and are ignored. The session path, the stream list and the duplicated
 * PipeWire descriptor are the state the steps hand on.
 */
#include "PortalSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Portal constants (ScreenCast interface).
constexpr uint kSourceMonitor = 1;
// Bits of the portal's cursor-mode mask, tried by cursorModeFor in the order metadata, embedded,
// hidden.
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;
// Kept until the user revokes it, not only while we run.
constexpr uint kPersistUntilRevoked = 2;
// cursor_mode came with version 2, persist_mode and restore tokens with 4.
constexpr uint kCursorModeVersion = 2;
constexpr uint kRestoreVersion = 4;

QDBusConnection bus() { return QDBusConnection::sessionBus(); }

// A (ii) structure from the results.
bool readPair(const QVariant &v, int *a, int *b)
{
    // Returns false without touching `a` and `b` when the value is not a structure, so callers
    // keep their zero defaults.
    if (!v.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType)
        return false;
    arg.beginStructure();
    arg >> *a >> *b;
    arg.endStructure();
    return true;
}

} // namespace

PortalSession::PortalSession(std::shared_ptr<RestoreTokenStore> tokens, QObject *parent)
    : QObject(parent)
    , m_request(new PortalRequest(kScreenCast, QStringLiteral("vidlark"), this))
    , m_tokens(std::move(tokens))
{
    // Registered so that failed() can carry the enum over queued connections.
    qRegisterMetaType<media::PortalSession::Failure>();
    connect(m_request, &PortalRequest::answered, this, &PortalSession::onAnswered);
    connect(m_request, &PortalRequest::failed, this, &PortalSession::onRefused);
    // Like the requests' answers, subscribed long before the session exists;
    // the slot picks out ours.
    PortalRequest::connectSignal(QString(), kSession, QStringLiteral("Closed"), this,
                                 SLOT(onSessionClosed(QDBusMessage)));
}

PortalSession::~PortalSession() { close(); }

uint PortalSession::cursorModeFor(uint available)
{
    // An offer of 6 (embedded and metadata) gives 4; an offer of 1 gives 1; an offer with none of
    // these bits falls through to hidden.
    for (uint mode : {kCursorMetadata, kCursorEmbedded, kCursorHidden})
        if (available & mode)
            return mode;
    return kCursorHidden;
}

void PortalSession::start()
{
    // Only an idle session starts; a second call, or a call after close, does nothing.
    if (m_step != Step::Idle)
        return;
    if (!bus().isConnected()) {
        fail(Failure::Unavailable,
             tr("Recording the screen here needs the desktop's screen-sharing portal, but there is no session "
                "D-Bus to reach it."));
        return;
    }
    readProperties();
}

void PortalSession::readProperties()
{
    m_step = Step::Properties;
    QDBusMessage get =
        PortalRequest::desktopCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    get << kScreenCast;
    // The watcher is parented to this object and deletes itself once its reply is handled.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        // A reply that arrives after close or failure finds another step and is dropped.
        if (m_step != Step::Properties)
            return;
        if (reply.isError()) {
            fail(Failure::Unavailable,
                 tr("Recording the screen here needs the desktop's screen-sharing portal "
                    "(xdg-desktop-portal), which did not answer: %1")
                     .arg(reply.error().message()));
            return;
        }
        const QVariantMap props = reply.value();
        m_version = props.value(QStringLiteral("version")).toUInt();
        m_cursorModes = props.value(QStringLiteral("AvailableCursorModes")).toUInt();
        const uint types = props.value(QStringLiteral("AvailableSourceTypes")).toUInt();
        // A missing version property reads as 0, which is taken as no usable portal.
        if (m_version == 0 || !(types & kSourceMonitor)) {
            fail(Failure::Unavailable,
                 tr("This desktop's screen-sharing portal cannot share whole screens, so nothing can be recorded."));
            return;
        }
        createSession();
    });
}

void PortalSession::createSession()
{
    m_step = Step::CreatingSession;
    // Fills m_sessionPath with the expected path before any answer; onAnswered replaces it when
    // the portal returns a handle.
    const QString sessionToken = m_request->newSessionToken(&m_sessionPath);
    m_request->call(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), sessionToken}});
}

void PortalSession::selectSources()
{
    m_step = Step::SelectingSources;
    QVariantMap options {{QStringLiteral("types"), kSourceMonitor}, {QStringLiteral("multiple"), true}};
    // cursor_mode is only sent to version 2 or later, and only when the portal offers some mode.
    if (m_version >= kCursorModeVersion && m_cursorModes != 0)
        options.insert(QStringLiteral("cursor_mode"), cursorModeFor(m_cursorModes));
    // A permission nobody keeps a token for would only pile up in the
    // desktop's list.
    if (m_version >= kRestoreVersion && m_tokens) {
        // Persisting is only asked for when a store exists to keep the token.
        options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        const QString token = m_tokens->load();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    m_request->call(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath))}, options);
}

void PortalSession::startCast()
{
    m_step = Step::Starting;
    // Start takes the session and an empty parent-window string.
    m_request->call(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QString()}, {});
}

void PortalSession::onRefused(PortalRequest::Failure failure, const QString &detail)
{
    // Each PortalRequest failure ends the session through fail, with its own message.
    switch (failure) {
    case PortalRequest::Failure::Cancelled:
        fail(Failure::Cancelled, tr("Screen sharing was not allowed, so nothing is recorded."));
        break;
    case PortalRequest::Failure::Ended:
        fail(Failure::Failed, tr("The desktop could not share the screen, so nothing is recorded."));
        break;
    case PortalRequest::Failure::Refused:
        fail(Failure::Failed, tr("The screen-sharing portal refused the request: %1").arg(detail));
        break;
    }
}

void PortalSession::onAnswered(const QVariantMap &results)
{
    // An answer arriving in any other step is ignored.
    switch (m_step) {
    case Step::CreatingSession: {
        // The handle is returned as a string (older portals) or a path.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        const QString path =
            handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        // An empty handle keeps the path predicted when the session was created.
        if (!path.isEmpty())
            m_sessionPath = path;
        selectSources();
        break;
    }
    case Step::SelectingSources:
        startCast();
        break;
    case Step::Starting: {
        // Kept whenever one comes: the portal may renew it at each start,
        // and the old one then stops working.
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        // Saved before the streams are checked, so a token is kept even when no usable screen
        // came.
        if (!token.isEmpty() && m_tokens)
            m_tokens->save(token);
        if (!readStreams(results)) {
            fail(Failure::Failed, tr("The desktop shared no screen, so nothing is recorded."));
            return;
        }
        openRemote();
        break;
    }
    default:
        break;
    }
}

bool PortalSession::readStreams(const QVariantMap &results)
{
    m_streams.clear();
    const QVariant value = results.value(QStringLiteral("streams"));
    // A missing or unreadable streams entry counts as no stream shared.
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        Stream s;
        QVariantMap props;
        arg.beginStructure();
        // Each entry is a (u a{sv}) pair: the PipeWire node id, then its properties.
        arg >> s.nodeId >> props;
        arg.endStructure();
        int x = 0, y = 0, w = 0, h = 0;
        readPair(props.value(QStringLiteral("position")), &x, &y);
        readPair(props.value(QStringLiteral("size")), &w, &h);
        // Missing properties leave zeros, so a stream without a size gets an empty rectangle at
        // 0,0.
        s.geometry = QRect(x, y, w, h);
        m_streams.push_back(s);
    }
    arg.endArray();
    return !m_streams.isEmpty();
}

void PortalSession::openRemote()
{
    m_step = Step::OpeningRemote;
    QDBusMessage call = PortalRequest::desktopCall(kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (m_step != Step::OpeningRemote)
            return;
        if (reply.isError() || !reply.value().isValid()) {
            fail(Failure::Failed,
                 tr("The screen-sharing portal gave no access to the screen's video: %1").arg(reply.error().message()));
            return;
        }
        // Duplicated because the reply's descriptor object closes its own copy; CLOEXEC keeps it
        // from leaking into child processes.
        m_pipeWireFd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (m_pipeWireFd < 0) {
            fail(Failure::Failed, tr("The screen's video could not be opened: out of file descriptors."));
            return;
        }
        // started() is only emitted once the descriptor is held, so duplicatePipeWireFd works from
        // its handler.
        m_step = Step::Running;
        emit started();
    });
}

int PortalSession::duplicatePipeWireFd() const
{
    // Each call returns a new descriptor that the caller must close.
    return m_pipeWireFd < 0 ? -1 : fcntl(m_pipeWireFd, F_DUPFD_CLOEXEC, 0);
}

void PortalSession::onSessionClosed(const QDBusMessage &message)
{
    // The signal is subscribed for every path, so Closed signals for other sessions, or those
    // arriving after close, are skipped here.
    if (message.path() != m_sessionPath || m_step == Step::Over)
        return;
    // Read before close(), which sets the step to Over.
    const bool wasRunning = m_step == Step::Running;
    close();
    if (wasRunning)
        emit closed(tr("The desktop ended the screen sharing."));
    else
        emit failed(Failure::Failed, tr("The desktop ended the screen sharing before it began."));
}

void PortalSession::fail(Failure failure, const QString &message)
{
    // Closing first ensures that handlers of failed() see a session already over.
    close();
    emit failed(failure, message);
}

void PortalSession::close()
{
    if (m_step == Step::Over)
        return;
    // Steps after CreatingSession mean the portal answered CreateSession, so a session exists on
    // its side to close; the comparison relies on the enum's declaration order.
    const bool hadSession = m_step > Step::CreatingSession;
    // Set before anything else, so answers or Closed signals that come later are ignored.
    m_step = Step::Over;
    m_request->forget();
    if (!m_sessionPath.isEmpty() && hadSession)
        PortalRequest::closeSession(m_sessionPath); // the portal ends the streams
    if (m_pipeWireFd >= 0) {
        ::close(m_pipeWireFd);
        m_pipeWireFd = -1;
    }
}

} // namespace media
