#include "RecSession.h"

#include "AudioGrabber.h"
#include "Encoder.h"
#include "Recorder.h"
#include "RecordingPreset.h"
#include "ScreenGrabber.h"

#include <QElapsedTimer>

#include <cstdio>

RecSession::RecSession(const RecOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_screen(new ScreenGrabber(this))
    , m_audio(new AudioGrabber(this))
    , m_recorder(new Recorder(this))
{
    // The same set-up as the program's recordings.
    RecordingPreset::configure(m_recorder, m_screen, m_audio, options.latencyMs);
    m_screen->setConstantFrameRate(options.constantRate);

    Encoder *enc = m_recorder->encoder();
    connect(enc, &Encoder::error, this, [this] { finish(m_recorder->encoder()->errorString()); });
    connect(m_screen, &AbstractGrabber::error, this, [this] { finish(m_screen->errorString()); });
    connect(m_audio, &AbstractGrabber::error, this, [this] { finish(m_audio->errorString()); });

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(QString()); });
}

void RecSession::start()
{
    m_recorder->setImageGrabber(m_screen);
    m_recorder->setAudioGrabber(m_audio);
    Encoder *enc = m_recorder->encoder();
    enc->setFilePath(m_options.file);
    enc->setVideoSize(m_options.rect.size());
    enc->setEncodingMode(m_options.sound ? Encoder::VideoAudioMode : Encoder::VideoMode);
    m_screen->setCaptureRect(m_options.rect);
    m_recorder->start();
    m_timer.start(qRound(m_options.seconds * 1000));
}

void RecSession::stopRequested() { finish(QString()); }

void RecSession::finish(const QString &errorText)
{
    if (m_done)
        return;
    m_done = true;
    m_timer.stop();
    QElapsedTimer stopClock;
    stopClock.start();
    m_recorder->stop();
    const qint64 stopMs = stopClock.elapsed();
    // An error may have been stored without its signal delivered yet.
    QString error = errorText;
    for (const QString &e : {m_recorder->encoder()->errorString(), m_screen->errorString(), m_audio->errorString()}) {
        if (error.isEmpty())
            error = e;
    }
    const Recorder::Statistics s = m_recorder->statistics();
    std::printf("frames captured: %lld\nframes unchanged: %lld\nframes repeated: %lld\nframes skipped: %lld\n"
                "frames written: %lld\naudio samples: %lld\nsilence samples: %lld\nstop took: %lld ms\n"
                "started at: %lld ms\nstopped at: %lld ms\n",
                s.framesCaptured, s.framesUnchanged, s.framesRepeated, s.framesSkipped, s.framesWritten, s.audioSamplesWritten,
                s.silenceSamplesInserted, stopMs, s.startedAtMs, s.stoppedAtMs);
    std::fflush(stdout);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vidlark-rec: %s\n", qPrintable(error));
        emit finished(1);
        return;
    }
    emit finished(0);
}
