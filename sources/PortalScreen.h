#pragma once

#include "RestoreTokenStore.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <QVector>

#include <memory>

namespace media {

class PipeWireStream;
class PortalSession;

// The screens as the desktop portal shares them: a portal session and one
// PipeWire stream per monitor, ready once every monitor sent its first
// picture (the frozen picture of the overlay, exactly the pixels that will
// be recorded). Lives on the GUI thread; nothing here blocks it.
//
// When the desktop ends the sharing, every stream is marked ended, so a
// recording from it stops by itself with the reason, and ended() follows.
class PortalScreen : public QObject
{
    Q_OBJECT
public:
    struct Monitor {
        QRect geometry; // global logical coordinates
        QImage firstFrame; // in the buffer's pixels (the size times the scale)
        std::shared_ptr<PipeWireStream> stream;
    };

    // The permission the desktop hands out is kept in `tokens`; without a
    // store, the user is asked at every start.
    explicit PortalScreen(std::shared_ptr<RestoreTokenStore> tokens = nullptr, QObject *parent = nullptr);
    ~PortalScreen() override;

    // Asks the portal (the user is asked only when no kept permission
    // applies); ready() or failed() follows once.
    void start();
    // Ends the sharing; streams still held by a recording end with it.
    void close();

    QVector<Monitor> monitors() const { return m_monitors; }
    // The monitor holding most of `globalRect`, -1 when none does.
    int monitorFor(const QRect &globalRect) const;

signals:
    void ready();
    void failed(const QString &message);
    // The desktop ended the sharing after ready().
    void ended(const QString &message);

private:
    void openStreams();
    void checkFirstFrames();
    void fail(const QString &message);

    PortalSession *m_session = nullptr;
    QVector<Monitor> m_monitors;
    QTimer m_firstFrameCheck;
    int m_firstFrameChecksLeft = 0;
    bool m_ready = false;
};

} // namespace media
