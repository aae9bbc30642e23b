#include "PeakStream.h"

#include <pulse/error.h>

#include <algorithm>
#include <cmath>

namespace {

// Peaks a second: enough for a bar that follows speech, few enough that
// two meters cost nothing (the server computes the peaks).
constexpr uint32_t kPeaksPerSecond = 25;

} // namespace

PeakStream::PeakStream(pa_context *context, const QByteArray &source, std::function<void(double)> onPeak,
                       std::function<void(int)> onFailed)
    : m_source(source)
    , m_onPeak(std::move(onPeak))
    , m_onFailed(std::move(onFailed))
{
    pa_sample_spec spec = {};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = kPeaksPerSecond;
    spec.channels = 1;
    m_stream.reset(pa_stream_new(context, "Sound level", &spec, nullptr));
    if (!m_stream) {
        fail(pa_context_errno(context));
        return;
    }
    pa_stream_set_state_callback(m_stream.get(), &PeakStream::onState, this);
    pa_stream_set_read_callback(m_stream.get(), &PeakStream::onRead, this);
    // One peak per fragment, so each arrives as soon as it is measured.
    pa_buffer_attr attr = {};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = sizeof(float);
    // DONT_MOVE: the meter shows the chosen device or says it is gone; it
    // never quietly measures another one the server moved the stream to.
    const auto flags = pa_stream_flags_t(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream.get(), source.constData(), &attr, flags) < 0)
        fail(pa_context_errno(context));
}

void PeakStream::fail(int error)
{
    if (m_failed)
        return;
    m_failed = true;
    m_onFailed(error);
}

void PeakStream::onState(pa_stream *stream, void *self)
{
    auto *me = static_cast<PeakStream *>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        me->fail(pa_context_errno(pa_stream_get_context(stream)));
}

void PeakStream::onRead(pa_stream *stream, size_t, void *self)
{
    auto *me = static_cast<PeakStream *>(self);
    double peak = -1.0;
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            me->fail(pa_context_errno(pa_stream_get_context(stream)));
            return;
        }
        if (bytes == 0)
            break;
        // A hole (no data) says nothing about the level.
        if (data) {
            const auto *samples = static_cast<const float *>(data);
            for (size_t i = 0; i < bytes / sizeof(float); ++i)
                peak = std::max(peak, double(std::fabs(samples[i])));
        }
        pa_stream_drop(stream);
    }
    if (peak >= 0.0)
        me->m_onPeak(peak);
}
