#pragma once

#include "AbstractGrabber.h"
#include "AudioFormat.h"

// Records an audio input through PulseAudio. Device index 0 is the default
// source; other indexes are refused with InvalidSettingsError when the
// recording starts (the program only ever records the default input).
// Only AudioFormat::S16LE with 1 or 2 channels is captured.
class AudioGrabber : public AbstractGrabber
{
    Q_OBJECT
public:
    explicit AudioGrabber(QObject *parent = nullptr);
    ~AudioGrabber() override;

    int deviceIndex() const;
    void setDeviceIndex(int index);

    AudioFormat format() const;
    void setFormat(const AudioFormat &format);

    bool addSound(media::RecordingRequest *request, QString *why) const override;

private:
    int m_deviceIndex = 0;
    AudioFormat m_format;
};
