/*
 * Holds the device index, inputs and sample format of a recording's sound, and addSound copies
 * them into a RecordingRequest.
 */
#include "AudioGrabber.h"

#include "RecordingRequest.h"

AudioGrabber::AudioGrabber(QObject *parent)
    : AbstractGrabber(parent)
{
}

AudioGrabber::~AudioGrabber() = default;

int AudioGrabber::deviceIndex() const { return m_deviceIndex; }
void AudioGrabber::setDeviceIndex(int index) { m_deviceIndex = index; }
QVector<AudioGrabber::Input> AudioGrabber::inputs() const { return m_inputs; }
void AudioGrabber::setInputs(const QVector<Input> &inputs) { m_inputs = inputs; }
AudioFormat AudioGrabber::format() const { return m_format; }
void AudioGrabber::setFormat(const AudioFormat &format) { m_format = format; }

// Never refuses and never writes to `why`; the index and format are checked only when the capture
// is opened.
bool AudioGrabber::addSound(media::RecordingRequest *request, QString *) const
{
    request->audioDeviceIndex = m_deviceIndex;
    request->soundInputs = m_inputs;
    request->audioFormat = m_format;
    return true;
}
