#pragma once

#include "TrimPlan.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

// What a trim needs to know of a recording before it cuts: its picture
// packets' times and key flags in decode order, and the length of each
// track. Reading it walks the whole file once (packet headers and data, no
// decoding).
namespace trim {

struct RecordingIndex {
    QVector<PacketInfo> video; // decode order, in the picture track's time base
    int timeBaseNum = 1;
    int timeBaseDen = 1;
    int64_t videoEndTs = 0; // where the last frame stops being shown
    bool hasAudio = false;
    QByteArray x264Options; // what the encoder wrote about its settings, if found

    int64_t toUs(int64_t ts) const;
    int64_t fromUs(int64_t us) const;
    // The frames' times in microseconds, ascending: what a timeline snaps to.
    QVector<int64_t> frameTimesUs() const;
    int64_t durationUs() const { return toUs(videoEndTs); }
};

// False with the reason in words when the file cannot be read or has no
// H.264 picture track. `cancelled` is polled between packets.
bool readRecordingIndex(const QString &path, RecordingIndex *index, QString *errorText,
                        const std::atomic<bool> *cancelled = nullptr);

} // namespace trim
