#include "RecSession.h"

#include "AudioGrabber.h"
#include "Encoder.h"
#include "Recorder.h"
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
    m_screen->setLatency(options.latencyMs);
    m_screen->setDrawClicks(false);
    AudioFormat format;
    format.setChannelCount(2);
    format.setSampleRate(44100);
    format.setFormat(AudioFormat::S16LE);
    m_audio->setDeviceIndex(0);
    m_audio->setFormat(format);

    // The same tuning as the program's recordings.
    VideoCodecSettings v;
    v.setCoderType(0);
    v.setFlags(EncoderGlobal::LoopFilterFlag);
    v.setMotionEstimationComparison(1);
    v.setPartitions(EncoderGlobal::PartitionI4x4 | EncoderGlobal::PartitionP8x8);
    v.setMotionEstimationMethod(EncoderGlobal::MotionEstimationHex);
    v.setSubpixelMotionEstimationQuality(3);
    v.setMotionEstimationRange(16);
    v.setGopSize(250);
    v.setMinimumKeyframeInterval(25);
    v.setSceneChangeThreshold(40);
    v.setIQuantFactor(0.71f);
    v.setBFrameStrategy(1);
    v.setQuantizerCurveCompressionFactor(0.6f);
    v.setMinimumQuantizer(0);
    v.setMaximumQuantizer(69);
    v.setMaximumQuantizerDifference(4);
    v.setDirectMvPredictionMode(1);
    v.setFlags2(EncoderGlobal::FastPSkipFlag2);
    v.setConstantQuantizerMode(0);
    v.setPFramePredictionAnalysisMethod(0);
    AudioCodecSettings a;
    a.setSampleRate(format.sampleRate());
    a.setChannelCount(format.channelCount());
    a.setSampleFormat(EncoderGlobal::SampleFormatS16);

    Encoder *enc = m_recorder->encoder();
    enc->setVideoCodecSettings(v);
    enc->setAudioCodecSettings(a);
    enc->setVideoCodec(EncoderGlobal::H264);
    enc->setAudioCodec(EncoderGlobal::MP3);
    enc->setOutputPixelFormat(EncoderGlobal::YUV420P);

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
    std::printf("frames captured: %lld\nframes repeated: %lld\nframes skipped: %lld\nframes written: %lld\n"
                "audio samples: %lld\nsilence samples: %lld\nstop took: %lld ms\n",
                s.framesCaptured, s.framesRepeated, s.framesSkipped, s.framesWritten, s.audioSamplesWritten,
                s.silenceSamplesInserted, stopMs);
    std::fflush(stdout);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vidlark-rec: %s\n", qPrintable(error));
        emit finished(1);
        return;
    }
    emit finished(0);
}
