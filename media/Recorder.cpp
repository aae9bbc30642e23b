#include "Recorder.h"

#include "AudioGrabber.h"
#include "Encoder.h"
#include "RecordingSession.h"
#include "ScreenGrabber.h"

#include <QDebug>

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_encoder(new Encoder(this))
{
}

Recorder::~Recorder()
{
    // The session's threads use the encoder, a child that dies after this.
    finishNow();
}

Encoder *Recorder::encoder() const { return m_encoder; }

void Recorder::setImageGrabber(AbstractImageGrabber *grabber) { m_imageGrabber = grabber; }

void Recorder::setAudioGrabber(AbstractGrabber *grabber) { m_audioGrabber = grabber; }

bool Recorder::isRecording() const { return m_session && !m_stopAsked && m_session->isRunning(); }

bool Recorder::isFinishing() const { return m_startPending || (m_session && !isRecording()); }

Recorder::Statistics Recorder::statistics() const
{
    return m_session ? m_session->statistics() : m_lastStatistics;
}

bool Recorder::fileKept() const
{
    return m_session ? m_session->fileKept() : m_lastFileKept;
}

void Recorder::start()
{
    if (isRecording()) {
        qWarning("Recorder::start: already recording; stop() first");
        return;
    }
    if (m_session) {
        // The previous file is still being finished, maybe at the same path:
        // this recording begins once it is complete.
        m_startPending = true;
        m_stopPending = false;
        return;
    }
    startNow();
}

void Recorder::startNow()
{
    m_encoder->clearError();
    m_lastStatistics = Statistics();
    m_lastFileKept = false;

    auto *screen = qobject_cast<ScreenGrabber *>(m_imageGrabber.data());
    if (!screen) {
        m_encoder->reportError(Encoder::InvalidSettingsError,
                               m_imageGrabber ? QStringLiteral("The image grabber is not a screen grabber; only the screen can be recorded.")
                                              : QStringLiteral("No screen grabber is attached to the recorder."));
        return;
    }
    screen->clearError();

    const Encoder::EncodingMode mode = m_encoder->encodingMode();
    if (mode != Encoder::VideoMode && mode != Encoder::VideoAudioMode) {
        m_encoder->reportError(Encoder::InvalidSettingsError,
                               QStringLiteral("Encoding mode %1 is not supported; record video (0) or video with sound (2).")
                                   .arg(int(mode)));
        return;
    }
    // In VideoMode an attached audio grabber is left alone.
    AudioGrabber *audio = nullptr;
    if (mode == Encoder::VideoAudioMode) {
        audio = qobject_cast<AudioGrabber *>(m_audioGrabber.data());
        if (!audio) {
            m_encoder->reportError(Encoder::InvalidSettingsError,
                                   m_audioGrabber ? QStringLiteral("The audio grabber is not a PulseAudio grabber; sound cannot be recorded.")
                                                  : QStringLiteral("Sound was asked for, but no audio grabber is attached to the recorder."));
            return;
        }
        audio->clearError();
    }

    media::RecordingSession::Config c;
    c.output.path = m_encoder->filePath();
    c.output.videoSize = m_encoder->videoSize();
    c.output.frameIntervalMs = screen->latency();
    c.output.videoCodec = m_encoder->m_videoCodec;
    c.output.pixelFormat = m_encoder->m_pixelFormat;
    c.output.video = m_encoder->videoCodecSettings();
    c.output.withAudio = audio != nullptr;
    c.output.audioCodec = m_encoder->m_audioCodec;
    c.output.audio = m_encoder->audioCodecSettings();
    // The display and sound server are the ones of this moment, read here on
    // the owner's thread, not from the environment by a worker thread.
    c.displayName = qgetenv("DISPLAY");
    c.captureRect = screen->captureRect();
    c.drawPointer = screen->drawPointer();
    c.constantRate = screen->constantFrameRate();
    c.portalStream = screen->portalStream();
    c.portalMonitor = screen->portalMonitor();
    if (audio) {
        c.pulseServer = qgetenv("PULSE_SERVER");
        c.audioDeviceIndex = audio->deviceIndex();
        c.audioFormat = audio->format();
        // The encoder's input must be what the grabber delivers.
        if (c.output.audio.sampleRate() != c.audioFormat.sampleRate()
            || c.output.audio.channelCount() != c.audioFormat.channelCount()) {
            m_encoder->reportError(Encoder::InvalidSettingsError,
                                   QStringLiteral("The audio settings (%1 Hz, %2 channels) differ from the audio grabber's format (%3 Hz, %4 channels).")
                                       .arg(c.output.audio.sampleRate()).arg(c.output.audio.channelCount())
                                       .arg(c.audioFormat.sampleRate()).arg(c.audioFormat.channelCount()));
            return;
        }
    }

    const quint64 serial = ++m_sessionSerial;
    // Runs on the session's control thread, before this object can be gone:
    // the destructor waits for that thread.
    auto onEnded = [this, serial] {
        QMetaObject::invokeMethod(this, [this, serial] { onSessionEnded(serial); }, Qt::QueuedConnection);
    };
    m_session = std::make_unique<media::RecordingSession>(c, m_encoder, screen, audio, std::move(onEnded));
    m_stopAsked = false;
    screen->m_activeRecorder = this;
    if (audio)
        audio->m_activeRecorder = this;
    m_session->start();
}

void Recorder::stop()
{
    if (m_startPending) {
        // Still waiting for the previous file: this one is still made (a
        // short one), so an older file never passes for it.
        m_stopPending = true;
        return;
    }
    if (!m_session)
        return;
    m_stopAsked = true;
    m_session->requestStop();
}

void Recorder::finishNow()
{
    const bool wasBusy = m_session || m_startPending;
    m_startPending = false;
    m_stopPending = false;
    if (m_session)
        releaseSession();
    // Queued like every other end: dropped if this object goes now.
    if (wasBusy)
        QMetaObject::invokeMethod(this, &Recorder::finished, Qt::QueuedConnection);
}

void Recorder::onSessionEnded(quint64 serial)
{
    if (!m_session || serial != m_sessionSerial)
        return; // let go of already by finishNow()
    releaseSession();
    if (!m_startPending) {
        emit finished();
        return;
    }
    m_startPending = false;
    const bool stopAtOnce = m_stopPending;
    m_stopPending = false;
    startNow();
    if (stopAtOnce)
        stop();
    // A start that failed at once leaves nothing to wait for; its error()
    // is queued already and arrives first.
    if (!m_session)
        QMetaObject::invokeMethod(this, &Recorder::finished, Qt::QueuedConnection);
}

void Recorder::releaseSession()
{
    m_session->stop();
    m_lastStatistics = m_session->statistics();
    m_lastFileKept = m_session->fileKept();
    m_session.reset();
    m_stopAsked = false;
    for (AbstractGrabber *g : {static_cast<AbstractGrabber *>(m_imageGrabber.data()), m_audioGrabber.data()}) {
        if (g && g->m_activeRecorder == this)
            g->m_activeRecorder = nullptr;
    }
}
