#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// Which parts of a recording's picture track a trim copies and which it
// decodes and encodes again. Pure: it sees only the packets' times and key
// flags (in the track's own time base, in decode order), so it can be read
// and tested apart from FFmpeg.
namespace trim {

struct PacketInfo {
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};

// A run of frames encoded again: the packets [decodeFrom, decodeTo) are fed
// to the decoder, and the frames it gives with a time in [fromPts, toPts)
// go to the encoder.
struct EncodedRange {
    int decodeFrom = -1;
    int decodeTo = -1;
    int64_t fromPts = 0;
    int64_t toPts = 0;
    bool isEmpty() const { return decodeFrom < 0; }
};

struct TrimPlan {
    QString error; // empty when the plan is usable
    // The frame on screen at the start: it is shown from the new zero.
    int64_t firstShownPts = 0;
    EncodedRange head;
    // Packets copied as they are, in decode order: [copyFrom, copyTo).
    int copyFrom = -1;
    int copyTo = -1;
    EncodedRange tail;
    bool hasCopy() const { return copyFrom >= 0 && copyTo > copyFrom; }
};

// The plan for keeping what is shown in [startTs, endTs). The head is encoded
// from the frame shown at the start up to the first key frame after it; from
// there the packets are copied. Where the end falls inside a group of
// pictures whose reordered frames cannot be cut by dropping packets (a frame
// before the end decoded after one past it), that group is encoded again
// from its key frame, so the cut stays exact.
TrimPlan planTrim(const QVector<PacketInfo> &packets, int64_t startTs, int64_t endTs);

// Decode times for packets that must come before `nextDts`: each no later
// than its own presentation time, strictly increasing and below `nextDts`,
// and left as proposed where that already holds.
QVector<int64_t> decodeTimesBefore(const QVector<int64_t> &pts, const QVector<int64_t> &proposedDts, int64_t nextDts);

// Decode times for packets that must come after `previousDts`, likewise.
// Empty when they cannot fit (a presentation time at or before it).
QVector<int64_t> decodeTimesAfter(const QVector<int64_t> &pts, const QVector<int64_t> &proposedDts,
                                  int64_t previousDts);

// The presentation times of the frames, sorted: what a timeline snaps to.
QVector<int64_t> presentationTimes(const QVector<PacketInfo> &packets);

} // namespace trim

namespace trim {

// Until when the frame at `pts` is shown: the next frame's time in `sorted`
// (all frame times, ascending), at most `endTs`.
int64_t shownUntil(const QVector<int64_t> &sorted, int64_t pts, int64_t endTs);

} // namespace trim
