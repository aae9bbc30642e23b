/*
 * Opens a PulseAudio record stream through the simple API and reads it one block of about 20 ms at
 * a time. open first checks the device index and the sample format, then reports each refusal as a
 * Failure carrying an AbstractGrabber code. That code tells an unreachable server apart from an
 * input that will not open. read fills exactly one block and gives the server's latency in
 * nanoseconds. The stream is freed by its deleter when the object goes.
 */
#include "PulseCapture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace media {

namespace {

constexpr int kBlockMs = 20;

QString pulseText(int err) { return QString::fromLocal8Bit(pa_strerror(err)); }

// These errors mean no server can be reached or used, and open reports them as NoServerError; any
// other open failure becomes a DeviceError.
bool isServerMissing(int err)
{
    return err == PA_ERR_CONNECTIONREFUSED || err == PA_ERR_INVALIDSERVER
        || err == PA_ERR_CONNECTIONTERMINATED || err == PA_ERR_TIMEOUT || err == PA_ERR_NOTSUPPORTED
        || err == PA_ERR_ACCESS || err == PA_ERR_AUTHKEY;
}

} // namespace

void PulseCapture::SimpleDeleter::operator()(pa_simple *s) const { pa_simple_free(s); }

PulseCapture::~PulseCapture() = default;

std::unique_ptr<PulseCapture> PulseCapture::open(const QByteArray &server, int deviceIndex,
                                                 const AudioFormat &format, Failure *failure)
{
    // Only index 0 gets through, because pa_simple_new below is given no device name, which
    // selects the server's default source.
    if (deviceIndex != 0) {
        *failure = {AbstractGrabber::InvalidSettingsError,
                    QStringLiteral("Audio input %1 cannot be chosen: only the default input (0) can be recorded.")
                        .arg(deviceIndex)};
        return nullptr;
    }
    // The ranges are checked before the casts below put the rate into a uint32_t and the channel
    // count into a uint8_t.
    if (format.format() != AudioFormat::S16LE || format.channelCount() < 1 || format.channelCount() > 2
        || format.sampleRate() < 8000 || format.sampleRate() > 48000) {
        *failure = {AbstractGrabber::InvalidSettingsError,
                    QStringLiteral("The audio format (%1 channels, %2 Hz, format %3) is not supported: "
                                   "use signed 16-bit samples, 1 or 2 channels, 8000 to 48000 Hz.")
                        .arg(format.channelCount()).arg(format.sampleRate()).arg(int(format.format()))};
        return nullptr;
    }

    pa_sample_spec spec = {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(format.sampleRate());
    spec.channels = uint8_t(format.channelCount());

    std::unique_ptr<PulseCapture> cap(new PulseCapture);
    // At 48000 Hz stereo S16 a block is 48000 × 4 bytes × 0.02 s = 3840 bytes; at 8000 Hz mono it
    // is 320 bytes.
    cap->m_blockBytes = int(pa_usec_to_bytes(kBlockMs * 1000, &spec));

    pa_buffer_attr attr = {};
    // (uint32_t)-1 leaves these values to the server; only fragsize is chosen here.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // The server hands data over in blocks of this size: small blocks keep
    // the time stamps fine and the reading thread responsive.
    attr.fragsize = uint32_t(cap->m_blockBytes);

    int err = 0;
    cap->m_stream.reset(pa_simple_new(server.isEmpty() ? nullptr : server.constData(), "Vidlark",
                                      PA_STREAM_RECORD, nullptr, "Screen recording", &spec, nullptr,
                                      &attr, &err));
    if (!cap->m_stream) {
        if (isServerMissing(err)) {
            *failure = {AbstractGrabber::NoServerError,
                        QStringLiteral("No audio server is reachable to record sound from (%1).").arg(pulseText(err))};
        } else {
            *failure = {AbstractGrabber::DeviceError,
                        QStringLiteral("The default audio input cannot be opened (%1).").arg(pulseText(err))};
        }
        return nullptr;
    }
    return cap;
}

bool PulseCapture::read(uint8_t *block, int64_t *latencyNs, Failure *failure)
{
    int err = 0;
    // pa_simple_read returns only once the whole block is filled, or on an error.
    if (pa_simple_read(m_stream.get(), block, size_t(m_blockBytes), &err) < 0) {
        *failure = {AbstractGrabber::ReadError,
                    QStringLiteral("Sound recording failed: %1.").arg(pulseText(err))};
        return false;
    }
    // pa_simple_get_latency returns (pa_usec_t)-1 when it fails. That case becomes a latency of 0
    // and does not fail the read. Otherwise microseconds become nanoseconds: 12000 µs gives
    // 12,000,000 ns.
    const pa_usec_t latency = pa_simple_get_latency(m_stream.get(), &err);
    *latencyNs = latency == pa_usec_t(-1) ? 0 : int64_t(latency) * 1000;
    return true;
}

} // namespace media
