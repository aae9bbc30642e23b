#include "RecordingController.h"

#include "AudioFormatSetting.h"
#include "AudioGrabber.h"
#include "PictureSetting.h"
#include "Encoder.h"
#include "PrivateFolder.h"
#include "Recorder.h"
#include "RecordingPreset.h"
#include "ScreenGrabber.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

namespace {
const QString clockFormat = QStringLiteral("hh:mm:ss");
const QString recordingFileName = QStringLiteral("readyOrNot.mp4");
// Long enough for the hidden overlay to leave the screen and the windows
// under it to repaint; short enough to go unnoticed.
const int recordStartDelayMs = 100;
// The clock's tick, and the stop button's blink.
const int clockTickMs = 1000;
const int blinkMs = 500;
// Copying a recording reads it in pieces of this many bytes: large enough
// to be quick, small enough to be nothing next to the video.
const qint64 copyChunkBytes = 1 << 20;
// Names tried beside the recording when handing it over, should the
// time-stamped name be taken.
const int handOverAttempts = 100;
} // namespace

RecordingController::RecordingController(QObject *parent)
    : QObject(parent)
{
    grabber = new ScreenGrabber(this);
    audioGrabber = new AudioGrabber(this);
    recorder = new Recorder(this);
    configureEngine();
    connect(&elapsedTimer, &QTimer::timeout, this, &RecordingController::tick);
}

RecordingController::~RecordingController()
{
    recordStartDelay.stop();
    recorder->finishNow();
}

void RecordingController::configureEngine()
{
    connect(recorder->encoder(), &Encoder::error, this, &RecordingController::onEncoderError);
    connect(audioGrabber, &AbstractGrabber::error, this, &RecordingController::onAudioGrabberError);
    RecordingPreset::configure(recorder, grabber, audioGrabber);

    recordStartDelay.setSingleShot(true);
    recordStartDelay.setInterval(recordStartDelayMs);
    connect(&recordStartDelay, &QTimer::timeout, recorder, &Recorder::start);
    connect(recorder, &Recorder::finished, this, &RecordingController::onRecordingFinished);
}

bool RecordingController::start(bool withSound, const QRect &captured, const QSize &videoSize)
{
    if (flow.phase() == RecordingFlow::Phase::Recording || !prepareFolder())
        return false;
    flow.handle(RecordingFlow::Event::Start);
    sourceEnded = false;
    startHeld = false;
    m_recordedSize = videoSize;
    pointEngineAt(withSound, captured);
    // The overlay must be gone from the screen before the first frame is
    // grabbed, or that frame shows the selection frame, the handles and
    // stale overlay pixels. Hiding only queues a request to the window
    // system, and the windows underneath repaint when they get to it; the
    // engine starts once the event loop has flushed the request and given
    // them a moment.
    recordStartDelay.start();
    startClock();
    return true;
}

bool RecordingController::prepareFolder()
{
    // The recording must never land in a shared folder where another user
    // could read it or pre-plant a link under its name.
    const QString folder = PrivateFolder::recordingFolder();
    QString folderError;
    if (!PrivateFolder::ensure(folder, &folderError)) {
        emit failed(QCoreApplication::translate("CropCtrl", "Error"), folderError);
        return false;
    }
    m_filePath = folder + QLatin1Char('/') + recordingFileName;
    return true;
}

void RecordingController::pointEngineAt(bool withSound, const QRect &captured)
{
    // The settings are read for each recording, so a change in the settings
    // window applies to the next one without a restart.
    RecordingPreset::setAudioCodec(recorder, audioGrabber, AudioFormatSetting::read());
    RecordingPreset::setPicture(recorder, grabber, PictureSetting::read());
    RecordingPreset::setSound(audioGrabber, SoundSettings::read());
    recorder->setImageGrabber(grabber);
    if (withSound)
        recorder->setAudioGrabber(audioGrabber);

    Encoder *encoder = recorder->encoder();
    encoder->setFilePath(m_filePath);
    grabber->setCaptureRect(captured);
    encoder->setVideoSize(m_recordedSize);
    encoder->setEncodingMode(withSound ? Encoder::VideoAudioMode : Encoder::VideoMode);
}

void RecordingController::startClock()
{
    blinkTimer.start(blinkMs);
    elapsedSeconds = 0;
    elapsedTimer.start(clockTickMs);
    emit clockChanged(QTime(0, 0).toString(clockFormat));
}

void RecordingController::tick()
{
    // The first tick after a resume finished the second the pause cut.
    if (elapsedTimer.interval() != clockTickMs)
        elapsedTimer.setInterval(clockTickMs);
    ++elapsedSeconds;
    // Time of day that many seconds after midnight: wraps after 24 hours.
    emit clockChanged(QTime(0, 0).addSecs(elapsedSeconds).toString(clockFormat));
}

void RecordingController::stop()
{
    if (flow.phase() != RecordingFlow::Phase::Recording)
        return;
    blinkTimer.stop();
    elapsedTimer.stop();
    // Stopped before the engine even started: start it so that the stop
    // below still leaves a complete (short) file behind, not an older one.
    if (recordStartDelay.isActive() || startHeld) {
        recordStartDelay.stop();
        startHeld = false;
        recorder->start();
    }
    // Returns at once: the engine completes the file on its own thread,
    // however long that takes, and says so through finished().
    recorder->stop();
    const RecordingFlow::Step step = flow.handle(RecordingFlow::Event::Stop, !recorder->isFinishing());
    emit stopped(step.readersEnabled);
}

void RecordingController::togglePause()
{
    const bool pausing = !flow.paused();
    if (flow.handle(pausing ? RecordingFlow::Event::Pause : RecordingFlow::Event::Resume).ignored)
        return;
    if (pausing) {
        clockLeftMs = qMax(0, elapsedTimer.remainingTime());
        elapsedTimer.stop();
        blinkTimer.stop();
        startHeld = recordStartDelay.isActive();
        recordStartDelay.stop();
        if (!startHeld)
            recorder->pause();
    } else {
        elapsedTimer.start(clockLeftMs);
        blinkTimer.start(blinkMs);
        if (startHeld)
            recordStartDelay.start();
        else
            recorder->resume();
        startHeld = false;
    }
    emit pausedChanged(pausing);
}

void RecordingController::onRecordingFinished()
{
    // After the finished panel was closed meanwhile there is nothing to
    // offer: the next stop sets it up again.
    if (!flow.handle(RecordingFlow::Event::FileComplete).ignored)
        emit fileCompleted();
    // A sound source that stopped mid-recording left the file complete:
    // told once, as a warning, not a failure.
    const QString soundWarning = recorder->soundWarning();
    if (!soundWarning.isEmpty())
        emit warned(QStringLiteral("Sound"), soundWarning);
}

void RecordingController::noteSourceEnded()
{
    if (flow.phase() == RecordingFlow::Phase::Recording)
        sourceEnded = true;
}

void RecordingController::close() { flow.handle(RecordingFlow::Event::Close); }

void RecordingController::onEncoderError()
{
    stop();
    // The recording could not be finished as an ordinary MP4 but plays as
    // it is, or the desktop ended the screen sharing and what was recorded
    // until then is complete: it stays offered, so it can still be saved or
    // uploaded instead of being overwritten by the next recording.
    const bool kept = recorder->fileKept() || sourceEnded;
    if (flow.handle(RecordingFlow::Event::EncoderFailed, kept).closeOverlay)
        emit closeRequested();
    // Read after the stop, which may have more to say.
    emit failed(QStringLiteral("Encoder error"), recorder->encoder()->errorString());
}

void RecordingController::onAudioGrabberError()
{
    const QString message = audioGrabber->errorString();
    stop();
    if (flow.handle(RecordingFlow::Event::SoundFailed).closeOverlay)
        emit closeRequested();
    emit failed(QStringLiteral("Audio capture error"), message);
}

bool RecordingController::saveTo(const QString &fileName)
{
    if (!copyTo(fileName))
        return false;
    // Saved over the recording's own path: that file is now the user's copy.
    const QString saved = QFileInfo(fileName).canonicalFilePath();
    if (saved.isEmpty() || saved != QFileInfo(m_filePath).canonicalFilePath())
        QFile::remove(m_filePath);
    return true;
}

bool RecordingController::copyTo(const QString &fileName) const
{
    QFile source(m_filePath);
    if (m_filePath.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the chosen name and renamed over it only when complete:
    // a file the user agreed to replace is never left half written.
    QSaveFile target(fileName);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(copyChunkBytes)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

// The upload reads the recording while the overlay may already record the
// next one into the recording's usual name; the file moves out of the way
// first, within the same private folder, so nothing is copied.
QString RecordingController::handOver()
{
    if (m_filePath.isEmpty() || !QFileInfo(m_filePath).isFile())
        return QString();
    const QFileInfo recording(m_filePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    for (int attempt = 0; attempt < handOverAttempts; ++attempt) {
        const QString name =
            recording.dir().filePath(QStringLiteral("upload-%1-%2.%3").arg(stamp).arg(attempt).arg(recording.suffix()));
        // rename(2) would replace a file of that name; QFile::rename refuses.
        if (QFile::rename(m_filePath, name))
            return name;
        if (!QFileInfo::exists(name))
            return QString();
    }
    return QString();
}
