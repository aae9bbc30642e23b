/*
 * Turns a portal session into a set of monitors that are ready to record. When the session starts,
 * openStreams opens one PipeWire stream per shared node over a single remote. It then polls
 * checkFirstFrames on a timer until every monitor holds a first picture, and emits ready() once.
 * Any failure goes through fail, which closes the streams and the session before it emits
 * failed(). If the session closes by itself, the streams are ended, and ended() or failed()
 * follows depending on whether ready() was already emitted.
 */
#include "PortalScreen.h"

#include "PipeWireStream.h"
#include "PortalGeometry.h"
#include "PortalSession.h"

namespace media {

namespace {

// The first pictures are looked for this often, for at most this long. A
// compositor sends the first frame at once (it has to show something); only
// a broken one sends none, and then nothing is recorded rather than black.
constexpr int kFirstFrameCheckMs = 20;
// With 20 ms checks this allows 250 of them before giving up.
constexpr int kFirstFrameWaitMs = 5000;

} // namespace

PortalScreen::PortalScreen(std::shared_ptr<RestoreTokenStore> tokens, QObject *parent)
    : QObject(parent)
    , m_session(new PortalSession(std::move(tokens), this))
{
    m_firstFrameCheck.setInterval(kFirstFrameCheckMs);
    connect(&m_firstFrameCheck, &QTimer::timeout, this, &PortalScreen::checkFirstFrames);
    connect(m_session, &PortalSession::started, this, &PortalScreen::openStreams);
    connect(m_session, &PortalSession::failed, this,
            [this](PortalSession::Failure, const QString &message) { fail(message); });
    // Ending each stream makes any recording that still holds one stop with this message. A close
    // before ready() counts as a failure of start().
    connect(m_session, &PortalSession::closed, this, [this](const QString &message) {
        for (Monitor &m : m_monitors)
            m.stream->end(message);
        const bool wasReady = m_ready;
        m_firstFrameCheck.stop();
        if (wasReady)
            emit ended(message);
        else
            emit failed(message);
    });
}

PortalScreen::~PortalScreen() { close(); }

void PortalScreen::start() { m_session->start(); }

void PortalScreen::close()
{
    m_firstFrameCheck.stop();
    for (Monitor &m : m_monitors)
        m.stream->end(tr("The screen sharing was closed."));
    m_session->close();
}

int PortalScreen::monitorFor(const QRect &globalRect) const
{
    QVector<QRect> rects;
    for (const Monitor &m : m_monitors)
        rects.push_back(m.geometry);
    return monitorHolding(globalRect, rects);
}

void PortalScreen::openStreams()
{
    const QVector<PortalSession::Stream> shared = m_session->streams();
    std::vector<uint32_t> nodes;
    for (const PortalSession::Stream &s : shared)
        nodes.push_back(s.nodeId);
    QString error;
    std::vector<std::unique_ptr<PipeWireStream>> streams =
        PipeWireStream::openAll(m_session->duplicatePipeWireFd(), nodes, &error);
    if (streams.empty()) {
        fail(error);
        return;
    }
    // openAll returns one stream per node in the order given, so index i pairs each stream with
    // the portal's geometry for that node. The shared_ptr lets a recording keep a stream after the
    // monitor list is gone.
    for (int i = 0; i < shared.size(); ++i)
        m_monitors.push_back(
            {shared.at(i).geometry, QImage(), std::shared_ptr<PipeWireStream>(std::move(streams.at(size_t(i))))});
    m_firstFrameChecksLeft = kFirstFrameWaitMs / kFirstFrameCheckMs;
    m_firstFrameCheck.start();
    // Checked once at once, so frames that are already there do not wait for the first tick.
    checkFirstFrames();
}

void PortalScreen::checkFirstFrames()
{
    bool all = true;
    for (Monitor &m : m_monitors) {
        if (!m.firstFrame.isNull())
            continue;
        QString reason;
        // One ended stream fails the whole screen, since ready() needs every monitor.
        if (m.stream->hasEnded(&reason)) {
            fail(reason);
            return;
        }
        m.firstFrame = m.stream->newestImage();
        // newestImage is null until the stream's first frame has arrived, so this monitor is
        // looked at again on the next tick.
        if (m.firstFrame.isNull()) {
            all = false;
        } else if (m.geometry.isEmpty()) {
            // No size from the portal: the buffer's own, unscaled.
            m.geometry.setSize(m.firstFrame.size());
        }
    }
    if (all) {
        m_firstFrameCheck.stop();
        m_ready = true;
        emit ready();
    } else if (--m_firstFrameChecksLeft <= 0) {
        fail(tr("The desktop shared the screen but sent no picture of it, so nothing is recorded."));
    }
}

void PortalScreen::fail(const QString &message)
{
    // Closing first stops the timer and ends the streams, so nothing is left running when
    // listeners of failed() react.
    close();
    emit failed(message);
}

} // namespace media
