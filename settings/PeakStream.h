#pragma once

#include "PulseHandles.h"

#include <QByteArray>

#include <functional>

// A record stream that carries only the peaks of a source: the server keeps
// the loudest sample of each period (PA_STREAM_PEAK_DETECT), so watching a
// level costs a few dozen samples a second instead of the whole sound.
//
// Made, used and destroyed on the loop's thread or under the loop's lock; the
// callbacks run on the loop's thread.
class PeakStream
{
public:
    // `onPeak` gets each peak (1.0 is full scale); `onFailed` gets
    // PulseAudio's error code once, when the stream cannot start or ends
    // (the device went away: PA_ERR_KILLED or PA_ERR_NOENTITY).
    PeakStream(pa_context *context, const QByteArray &source, std::function<void(double)> onPeak,
               std::function<void(int)> onFailed);
    PeakStream(const PeakStream &) = delete;
    PeakStream &operator=(const PeakStream &) = delete;

    const QByteArray &source() const { return m_source; }

private:
    static void onState(pa_stream *stream, void *self);
    static void onRead(pa_stream *stream, size_t bytes, void *self);
    void fail(int error);

    QByteArray m_source;
    std::function<void(double)> m_onPeak;
    std::function<void(int)> m_onFailed;
    bool m_failed = false;
    PulseStream m_stream;
};
