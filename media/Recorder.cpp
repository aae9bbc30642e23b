#include "Recorder.h"

#include "AbstractImageGrabber.h"
#include "Encoder.h"
#include "EngineErrorCodes.h"
#include "ErrorSlot.h"
#include "RecordingSession.h"

#include <QDebug>

namespace {

void describeOutput(const Encoder &encoder, media::OutputFile::Config *output)
{
    output->path = encoder.filePath();
    output->videoSize = encoder.videoSize();
    output->videoCodec = encoder.videoCodec();
    output->pixelFormat = encoder.outputPixelFormat();
    output->video = encoder.videoCodecSettings();
    output->audioCodec = encoder.audioCodec();
    output->audio = encoder.audioCodecSettings();
}

// Copies what the encoder and the grabbers are set to into the request, so
// the recording never reads them again.
bool describeRecording(const Encoder &encoder, AbstractImageGrabber *image, AbstractGrabber *audio,
                       media::RecordingRequest *request, media::RecordingSession::Reports *reports, QString *why)
{
    if (!image) {
        *why = QStringLiteral("No screen grabber is attached to the recorder.");
        return false;
    }
    image->errorSlot()->clear();
    if (!image->addPicture(request, why))
        return false;
    const Encoder::EncodingMode mode = encoder.encodingMode();
    if (mode != Encoder::VideoMode && mode != Encoder::VideoAudioMode) {
        *why = QStringLiteral("Encoding mode %1 is not supported; record video (0) or video with sound (2).")
                   .arg(int(mode));
        return false;
    }
    describeOutput(encoder, &request->output);
    request->output.frameIntervalMs = image->latency();
    // The display and sound server are the ones of this moment, read here on
    // the owner's thread, not from the environment by a worker thread.
    request->screen.displayName = qgetenv("DISPLAY");
    reports->encoder = encoder.errorSlot();
    reports->screen = image->errorSlot();
    // In VideoMode an attached audio grabber is left alone.
    if (mode != Encoder::VideoAudioMode)
        return true;
    if (!audio) {
        *why = QStringLiteral("Sound was asked for, but no audio grabber is attached to the recorder.");
        return false;
    }
    audio->errorSlot()->clear();
    if (!audio->addSound(request, why))
        return false;
    request->output.withAudio = true;
    request->pulseServer = qgetenv("PULSE_SERVER");
    reports->audio = audio->errorSlot();
    return true;
}

} // namespace

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_encoder(new Encoder(this))
{
}

Recorder::~Recorder()
{
    // The recorder is the recording's one owner: its file is complete
    // before the recorder goes. The encoder and the grabbers may go earlier
    // or later; the recording only holds their error slots.
    finishNow();
}

Encoder *Recorder::encoder() const { return m_encoder; }

void Recorder::setImageGrabber(AbstractImageGrabber *grabber) { m_imageGrabber = grabber; }

void Recorder::setAudioGrabber(AbstractGrabber *grabber) { m_audioGrabber = grabber; }

bool Recorder::isRecording() const { return m_session && !m_stopAsked && m_session->isRunning(); }

bool Recorder::isPaused() const { return m_paused; }

bool Recorder::isFinishing() const { return m_startPending || (m_session && !isRecording()); }

Recorder::Statistics Recorder::statistics() const { return m_session ? m_session->statistics() : m_lastStatistics; }

bool Recorder::fileKept() const { return m_session ? m_session->fileKept() : m_lastFileKept; }

QString Recorder::soundWarning() const { return m_session ? m_session->soundWarning() : m_lastSoundWarning; }

void Recorder::start()
{
    if (isRecording()) {
        qWarning("Recorder::start: already recording; stop() first");
        return;
    }
    m_paused = false;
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
    m_encoder->errorSlot()->clear();
    m_lastStatistics = Statistics();
    m_lastFileKept = false;
    m_lastSoundWarning.clear();

    media::RecordingRequest request;
    media::RecordingSession::Reports reports;
    QString why;
    if (!describeRecording(*m_encoder, m_imageGrabber, m_audioGrabber, &request, &reports, &why)) {
        m_encoder->errorSlot()->report(Encoder::InvalidSettingsError, why);
        return;
    }
    // Reported as the session would: the area's problem by the picture
    // source (and to the encoder as the grabber's), the output's by the
    // encoder.
    const media::EngineError badArea = request.validateArea();
    if (badArea.kind != media::EngineError::None) {
        reports.screen->report(media::grabberErrorFor(badArea.kind), badArea.text);
        reports.encoder->report(Encoder::GrabberError, badArea.text);
        return;
    }
    const media::EngineError badOutput = request.validateOutput();
    if (badOutput.kind != media::EngineError::None) {
        reports.encoder->report(media::encoderErrorFor(badOutput.kind), badOutput.text);
        return;
    }

    const quint64 serial = ++m_sessionSerial;
    // Runs on the session's control thread, before this object can be gone:
    // the destructor waits for that thread.
    auto onEnded = [this, serial] {
        QMetaObject::invokeMethod(
            this, [this, serial] { onSessionEnded(serial); }, Qt::QueuedConnection);
    };
    m_session = std::make_unique<media::RecordingSession>(request, std::move(reports), std::move(onEnded));
    m_stopAsked = false;
    if (m_paused)
        m_session->setPaused(true);
    m_session->start();
}

void Recorder::stop()
{
    m_paused = false;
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

void Recorder::pause()
{
    if (m_paused || !(isRecording() || (m_startPending && !m_stopPending)))
        return;
    m_paused = true;
    if (m_session && !m_startPending)
        m_session->setPaused(true);
}

void Recorder::resume()
{
    if (!isPaused())
        return;
    m_paused = false;
    if (m_session && !m_startPending)
        m_session->setPaused(false);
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
    m_lastSoundWarning = m_session->soundWarning();
    m_session.reset();
    m_stopAsked = false;
}
