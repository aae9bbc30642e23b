#pragma once

#include "AbstractGrabber.h"
#include "AudioFormat.h"

// Records an audio input through PulseAudio. Device index 0 is the default source.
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
};
