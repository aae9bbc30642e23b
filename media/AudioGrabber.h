#pragma once

#include "AbstractGrabber.h"
#include "AudioFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Records sound through PulseAudio: the inputs set, or without any, device
// index 0, the default source (other indexes are refused with
// InvalidSettingsError when the recording starts). Two inputs are mixed
// into the one track, each at its level. Only AudioFormat::S16LE with 1 or
// 2 channels is captured.
class AudioGrabber : public AbstractGrabber
{
    Q_OBJECT
public:
    explicit AudioGrabber(QObject *parent = nullptr);
    ~AudioGrabber() override;

    int deviceIndex() const;
    void setDeviceIndex(int index);

    struct Input {
        QByteArray device; // as the sound server names it
        QString name; // in the words of a message: "microphone"
        int levelPercent = 100;
    };
    QVector<Input> inputs() const;
    void setInputs(const QVector<Input> &inputs);

    AudioFormat format() const;
    void setFormat(const AudioFormat &format);

    bool addSound(media::RecordingRequest *request, QString *why) const override;

private:
    int m_deviceIndex = 0;
    QVector<Input> m_inputs;
    AudioFormat m_format;
};
