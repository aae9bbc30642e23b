#include "PulseCapture.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>

namespace media {

namespace {

// The server hands sound over in pieces of this length: short enough for
// fine time stamps and a prompt stop, long enough not to wake us needlessly.
constexpr int kFragmentMs = 20;
// Connecting to a local server takes milliseconds; a server that does not
// answer within this time is treated as missing rather than hanging the
// start of a recording.
constexpr int kConnectTimeoutMs = 5000;
// How far the reported age of a piece may lie beyond what waits in our own
// buffer. Later than that buffer (the source's own latency): an input
// fragment or two, tens of milliseconds, is believed. While a monitor starts
// delivering, the server has been seen to report 250 to 700 ms more for
// sound that arrived the moment it was played; stamped by that figure the
// sound ran ahead of the picture by as much. Earlier (a negative latency: a
// sink's monitor delivers what the sink will play after its own latency):
// up to a sink's usual latency is believed.
constexpr int64_t kMaxSourceLatencyUs = 50 * 1000;
constexpr int64_t kMaxMonitorLeadUs = 250 * 1000;
// A monitor has no latency of its own beyond our buffer: what it delivers
// has been played already or is about to be. A positive figure there is the
// start-up transient above, which at the 50 ms believed from an input put
// the first seconds of desktop sound 35 to 50 ms early.
constexpr int64_t kMaxMonitorLatencyUs = 0;
// How long the server may take to describe the source we record from.
constexpr int kSourceInfoTimeoutMs = 1000;

QString pulseText(int err) { return QString::fromLocal8Bit(pa_strerror(err)); }

bool isServerMissing(int err)
{
    return err == PA_ERR_CONNECTIONREFUSED || err == PA_ERR_INVALIDSERVER || err == PA_ERR_CONNECTIONTERMINATED
        || err == PA_ERR_TIMEOUT || err == PA_ERR_NOTSUPPORTED || err == PA_ERR_ACCESS || err == PA_ERR_AUTHKEY;
}

bool contextDone(pa_context *c)
{
    const pa_context_state_t s = pa_context_get_state(c);
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
}

bool streamDone(pa_stream *s)
{
    const pa_stream_state_t st = pa_stream_get_state(s);
    return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
}

} // namespace

PulseCapture::~PulseCapture() = default;

template <typename Done>
bool PulseCapture::iterateUntil(Done done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(m_loop.get(), int(left.count())) < 0 || pa_mainloop_poll(m_loop.get()) < 0
            || pa_mainloop_dispatch(m_loop.get()) < 0)
            return false;
    }
    return true;
}

std::unique_ptr<PulseCapture> PulseCapture::open(const QByteArray &server, const QByteArray &device,
                                                 const AudioFormat &format, EngineError *failure)
{
    if (format.format() != AudioFormat::S16LE || format.channelCount() < 1 || format.channelCount() > 2
        || format.sampleRate() < 8000 || format.sampleRate() > 48000) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("The audio format (%1 channels, %2 Hz, format %3) is not supported: "
                                   "use signed 16-bit samples, 1 or 2 channels, 8000 to 48000 Hz.")
                        .arg(format.channelCount())
                        .arg(format.sampleRate())
                        .arg(int(format.format()))};
        return nullptr;
    }
    std::unique_ptr<PulseCapture> cap(new PulseCapture);
    cap->m_device = device;
    cap->m_loop.reset(pa_mainloop_new());
    if (!cap->m_loop) {
        *failure = {EngineError::Device, QStringLiteral("Out of memory while opening the audio input.")};
        return nullptr;
    }
    if (!cap->connectContext(server, failure) || !cap->connectStream(device, format, failure))
        return nullptr;
    cap->m_fromMonitor = cap->recordsMonitor();
    return cap;
}

bool PulseCapture::recordsMonitor()
{
    struct Answer {
        bool done = false;
        bool monitor = false;
    } answer;
    const auto onInfo = [](pa_context *, const pa_source_info *info, int eol, void *data) {
        auto *a = static_cast<Answer *>(data);
        if (info)
            a->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        if (eol)
            a->done = true;
    };
    pa_operation *op = pa_context_get_source_info_by_index(m_context.get(), pa_stream_get_device_index(m_stream.get()),
                                                           onInfo, &answer);
    if (!op)
        return false;
    // Unanswered in time: taken for an input, whose latency was always
    // believed up to kMaxSourceLatencyUs.
    iterateUntil([&answer] { return answer.done; }, kSourceInfoTimeoutMs);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return answer.monitor;
}

bool PulseCapture::connectContext(const QByteArray &server, EngineError *failure)
{
    m_context.reset(pa_context_new(pa_mainloop_get_api(m_loop.get()), "Vidlark"));
    if (!m_context) {
        *failure = {EngineError::Device, QStringLiteral("Out of memory while opening the audio input.")};
        return false;
    }
    pa_context *c = m_context.get();
    const bool started =
        pa_context_connect(c, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOFLAGS, nullptr) >= 0;
    const bool answered = started && iterateUntil([c] { return contextDone(c); }, kConnectTimeoutMs);
    if (answered && pa_context_get_state(c) == PA_CONTEXT_READY)
        return true;
    const int err = answered || !started ? pa_context_errno(c) : PA_ERR_TIMEOUT;
    if (isServerMissing(err) || !answered) {
        *failure = {EngineError::NoServer,
                    QStringLiteral("No audio server is reachable to record sound from (%1).").arg(pulseText(err))};
    } else {
        *failure = {EngineError::Device, QStringLiteral("%1 cannot be opened (%2).").arg(inputText(), pulseText(err))};
    }
    return false;
}

QString PulseCapture::inputText() const
{
    return m_device.isEmpty() ? QStringLiteral("The default audio input")
                              : QStringLiteral("The audio input \"%1\"").arg(QString::fromUtf8(m_device));
}

bool PulseCapture::connectStream(const QByteArray &device, const AudioFormat &format, EngineError *failure)
{
    pa_sample_spec spec = {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(format.sampleRate());
    spec.channels = uint8_t(format.channelCount());
    m_stream.reset(pa_stream_new(m_context.get(), "Screen recording", &spec, nullptr));
    if (!m_stream) {
        *failure = {
            EngineError::Device,
            QStringLiteral("%1 cannot be opened (%2).").arg(inputText(), pulseText(pa_context_errno(m_context.get())))};
        return false;
    }
    pa_buffer_attr attr = {};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(kFragmentMs * 1000, &spec));
    // Timing updates keep the latency current between reads, interpolated
    // from the server's clock.
    // A device chosen by name stays that device: when it goes away the
    // server would move the stream to the default source, and the recording
    // would carry some other sound under its name (a second copy of the
    // desktop's, say). Kept, the stream fails and the source falls silent.
    // The defaults ("@DEFAULT_SOURCE@") follow the server's choice.
    const bool chosen = !device.isEmpty() && !device.startsWith('@');
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY | (chosen ? PA_STREAM_DONT_MOVE : 0));
    pa_stream *s = m_stream.get();
    const bool started =
        pa_stream_connect_record(s, device.isEmpty() ? nullptr : device.constData(), &attr, flags) >= 0;
    if (started && iterateUntil([s] { return streamDone(s); }, kConnectTimeoutMs)
        && pa_stream_get_state(s) == PA_STREAM_READY)
        return true;
    *failure = {
        EngineError::Device,
        QStringLiteral("%1 cannot be opened (%2).").arg(inputText(), pulseText(pa_context_errno(m_context.get())))};
    return false;
}

PulseCapture::ReadResult PulseCapture::read(std::vector<uint8_t> *samples, int64_t *ageNs, EngineError *failure)
{
    pa_stream *s = m_stream.get();
    const auto failed = [&] {
        *failure = {EngineError::Read,
                    QStringLiteral("Sound recording failed: %1.").arg(pulseText(pa_context_errno(m_context.get())))};
        return ReadResult::Failed;
    };
    for (;;) {
        if (m_interrupted.load())
            return ReadResult::Interrupted;
        if (pa_stream_get_state(s) != PA_STREAM_READY)
            return failed();
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            // Before the drop the latency still counts this piece: it is the
            // age of its first sample. What waits in our buffer (this piece
            // included) is at least that old in any case.
            pa_usec_t usec = 0;
            int negative = 0;
            const bool known = pa_stream_get_latency(s, &usec, &negative) == 0;
            const int64_t maxLatencyUs = m_fromMonitor ? kMaxMonitorLatencyUs : kMaxSourceLatencyUs;
            const int64_t waitingUs =
                int64_t(pa_bytes_to_usec(pa_stream_readable_size(s), pa_stream_get_sample_spec(s)));
            const int64_t reportedUs = !known ? waitingUs : negative ? -int64_t(usec) : int64_t(usec);
            const int64_t ageUs = waitingUs + std::clamp(reportedUs - waitingUs, -kMaxMonitorLeadUs, maxLatencyUs);
            if (data) {
                const auto *from = static_cast<const uint8_t *>(data);
                samples->assign(from, from + bytes);
            }
            // A piece that cannot be released would come back at the next
            // peek and be recorded twice.
            if (pa_stream_drop(s) < 0)
                return failed();
            // A hole (no data) is left out: the next piece's time stamp
            // tells the timeline how much silence it stands for.
            if (!data)
                continue;
            *ageNs = ageUs * 1000;
            return ReadResult::Data;
        }
        if (pa_mainloop_iterate(m_loop.get(), 1, nullptr) < 0) {
            if (m_interrupted.load())
                return ReadResult::Interrupted;
            *failure = {EngineError::Read, QStringLiteral("Sound recording stopped unexpectedly.")};
            return ReadResult::Failed;
        }
    }
}

void PulseCapture::interrupt()
{
    m_interrupted = true;
    pa_mainloop_wakeup(m_loop.get());
}

} // namespace media
