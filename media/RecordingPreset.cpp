/*
 * Collects the engine set-up that every recording shares. `videoCodecSettings` fixes the H.264
 * tuning, and only its rate factor depends on the quality. `audioFormat` picks the capture format
 * from the codec table. `configure` applies the picture, device 0, AAC sound, H.264 video and
 * YUV420P output. `setAudioCodec` sets the grabber's format first and then reads it back, so the
 * encoder's sound input follows whatever the grabber actually delivers. `encoderSettingsText` runs
 * the same video settings through the x264 mapping, so a benchmark sees exactly what recording
 * uses.
 */
#include "RecordingPreset.h"

#include "AudioGrabber.h"
#include "CodecMap.h"
#include "Encoder.h"
#include "EncoderGlobal.h"
#include "Recorder.h"
#include "ScreenGrabber.h"

namespace RecordingPreset {

VideoCodecSettings videoCodecSettings(PictureSetting::Quality quality)
{
    VideoCodecSettings video;
    video.setCoderType(0);
    video.setFlags(EncoderGlobal::LoopFilterFlag);
    video.setMotionEstimationComparison(1);
    video.setPartitions(EncoderGlobal::PartitionI4x4 | EncoderGlobal::PartitionP8x8);
    video.setMotionEstimationMethod(EncoderGlobal::MotionEstimationHex);
    video.setSubpixelMotionEstimationQuality(3);
    video.setMotionEstimationRange(16);
    video.setGopSize(250);
    video.setMinimumKeyframeInterval(25);
    video.setSceneChangeThreshold(40);
    video.setIQuantFactor(0.71f);
    video.setBFrameStrategy(1);
    video.setQuantizerCurveCompressionFactor(0.6f);
    video.setMinimumQuantizer(0);
    video.setMaximumQuantizer(69);
    video.setMaximumQuantizerDifference(4);
    video.setDirectMvPredictionMode(1);
    video.setFlags2(EncoderGlobal::FastPSkipFlag2);
    // This is the only quality-dependent value: `crfOf` maps the chosen quality to the rate
    // factor, and every other setting above stays fixed.
    video.setConstantQuantizerMode(PictureSetting::crfOf(quality));
    video.setPFramePredictionAnalysisMethod(0);
    return video;
}

AudioFormat audioFormat(EncoderGlobal::AudioCodec codec)
{
    const media::AudioCodecEntry *entry = media::findAudioCodec(codec);
    AudioFormat format;
    format.setChannelCount(2);
    // A codec missing from the table keeps `AudioFormat`'s default sample rate instead of failing.
    format.setSampleRate(entry ? entry->sampleRate : format.sampleRate());
    format.setFormat(AudioFormat::S16LE);
    return format;
}

void setAudioCodec(Recorder *recorder, AudioGrabber *audio, EncoderGlobal::AudioCodec codec)
{
    audio->setFormat(audioFormat(codec));
    // The audio encoder takes exactly what the grabber delivers.
    const AudioFormat grabbed = audio->format();
    // The rate and channels come from the format read back after `setFormat`, not from
    // `audioFormat(codec)`. If the grabber settles on something else, the encoder still matches
    // it.
    AudioCodecSettings sound;
    sound.setSampleRate(grabbed.sampleRate());
    sound.setChannelCount(grabbed.channelCount());
    sound.setSampleFormat(EncoderGlobal::SampleFormatS16);
    Encoder *encoder = recorder->encoder();
    encoder->setAudioCodecSettings(sound);
    encoder->setAudioCodec(codec);
}

void setPicture(Recorder *recorder, ScreenGrabber *screen, const PictureSetting::Picture &picture)
{
    screen->setLatency(PictureSetting::latencyMsFor(picture.framesPerSecond));
    screen->setConstantFrameRate(picture.constantRate);
    screen->setDrawClicks(picture.showClicks);
    recorder->encoder()->setVideoCodecSettings(videoCodecSettings(picture.quality));
}

void setSound(AudioGrabber *audio, const SoundSettings &sound)
{
    QVector<AudioGrabber::Input> inputs;
    if (sound.recordsMicrophone()) {
        inputs.append({SoundSettings::microphoneSourceName(sound.microphoneDevice), QStringLiteral("microphone"),
                       sound.microphoneLevelPercent});
    }
    if (sound.recordsDesktop()) {
        inputs.append({SoundSettings::desktopSourceName(sound.desktopDevice), QStringLiteral("desktop sound"),
                       sound.desktopLevelPercent});
    }
    // The default input as captured is the recording of old: by number,
    // with its words in messages.
    const bool asBefore = inputs.size() == 1 && sound.sources == SoundSources::Microphone
        && sound.microphoneDevice == SoundSettings::kDefaultDevice
        && sound.microphoneLevelPercent == SoundSettings::kDefaultLevelPercent;
    // An empty input list stands for the server's default input. This is the same result as when
    // neither microphone nor desktop sound is chosen.
    if (asBefore)
        inputs.clear();
    // The device index is reset to 0 on every call, so any earlier device choice does not carry
    // into the next recording.
    audio->setDeviceIndex(0);
    audio->setInputs(inputs);
}

void configure(Recorder *recorder, ScreenGrabber *screen, AudioGrabber *audio)
{
    // Reads the program's settings at each call, so a change between recordings is picked up by
    // the next `configure`.
    configure(recorder, screen, audio, PictureSetting::read());
}

void configure(Recorder *recorder, ScreenGrabber *screen, AudioGrabber *audio, const PictureSetting::Picture &picture)
{
    setPicture(recorder, screen, picture);
    // Device 0 is the default audio input.
    audio->setDeviceIndex(0);

    Encoder *encoder = recorder->encoder();
    setAudioCodec(recorder, audio, EncoderGlobal::AAC);
    encoder->setVideoCodec(EncoderGlobal::H264);
    encoder->setOutputPixelFormat(EncoderGlobal::YUV420P);
}

QString encoderSettingsText()
{
    // Uses the quality read from the settings now, passed through the same `videoCodecSettings`
    // that recordings use, so both get identical parameters.
    const media::X264Options x264 = media::x264OptionsFor(videoCodecSettings(PictureSetting::read().quality));
    const media::VideoCodecEntry *codec = media::findVideoCodec(EncoderGlobal::H264);
    return QStringLiteral("encoder=%1\npreset=%2\nx264-params=%3\n")
        .arg(QString::fromLatin1(codec ? codec->encoderName : ""), x264.preset, x264.params);
}

} // namespace RecordingPreset
