#pragma once

#include "PortalRequest.h"
#include "RestoreTokenStore.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class QDBusMessage;

namespace media {

// One screen-sharing session of the desktop portal
// (org.freedesktop.portal.ScreenCast on the session bus): CreateSession,
// SelectSources (every monitor, the pointer drawn in where offered, else
// hidden, permission kept until revoked), Start, OpenPipeWireRemote.
//
// Each request answers through a Request object's Response signal
// (PortalRequest).
// The restore token the portal hands out is kept in the caller's store (the
// newest one each time), so the next session starts without asking the
// user again; without a store the permission lasts only for this session.
//
// Asynchronous, on the thread the object lives in (the GUI's): nothing
// here waits for the user's answer.
class PortalSession : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        Unavailable, // no portal, or it offers no screen casting
        Cancelled, // the user said no (response 1)
        Failed, // the portal or the desktop failed (response 2, errors)
    };
    Q_ENUM(Failure)

    struct Stream {
        uint32_t nodeId = 0;
        // The monitor in global logical coordinates; the position is (0,0)
        // when the portal gives none, the size empty when it gives none.
        QRect geometry;
    };

    explicit PortalSession(std::shared_ptr<RestoreTokenStore> tokens = nullptr, QObject *parent = nullptr);
    // Closes the session.
    ~PortalSession() override;

    // Runs the handshake: started() or failed() follow, once.
    void start();
    // Ends the session (the portal stops the streams). Idempotent.
    void close();
    bool isRunning() const { return m_step == Step::Running; }

    // After started():
    QVector<Stream> streams() const { return m_streams; }
    // A new descriptor of the PipeWire remote the streams live on, owned by
    // the caller; -1 when there is none.
    int duplicatePipeWireFd() const;

    // The cursor mode asked of a portal offering `available` (a mask of 1
    // hidden, 2 embedded, 4 metadata): the pointer apart from the pictures
    // where possible, so the frozen picture shows no stale pointer while
    // the recording still draws it; else drawn in; else none.
    static uint cursorModeFor(uint available);

signals:
    void started();
    void failed(media::PortalSession::Failure failure, const QString &message);
    // The desktop ended a running session (the user revoked the sharing).
    void closed(const QString &message);

private slots:
    void onSessionClosed(const QDBusMessage &message);

private:
    enum class Step { Idle, Properties, CreatingSession, SelectingSources, Starting, OpeningRemote, Running, Over };

    void readProperties();
    void createSession();
    void selectSources();
    void startCast();
    void openRemote();
    void onAnswered(const QVariantMap &results);
    void onRefused(PortalRequest::Failure failure, const QString &detail);
    void fail(Failure failure, const QString &message);
    bool readStreams(const QVariantMap &results);

    PortalRequest *m_request;
    std::shared_ptr<RestoreTokenStore> m_tokens;
    Step m_step = Step::Idle;
    QString m_sessionPath;
    uint m_version = 0;
    uint m_cursorModes = 0;
    QVector<Stream> m_streams;
    int m_pipeWireFd = -1;
};

} // namespace media

Q_DECLARE_METATYPE(media::PortalSession::Failure)
