#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

// The trim window's times, without widgets: handles snap to the frames'
// own times, and times are shown as m:ss.mmm.
namespace trim {

// The frame time (µs, `frames` ascending) nearest to `us`: where a start
// handle lands.
int64_t snapStart(const QVector<int64_t> &frames, int64_t us);
// Where an end handle lands: the nearest moment a frame stops being shown,
// the next frame's time or the recording's end.
int64_t snapEnd(const QVector<int64_t> &frames, int64_t durationUs, int64_t us);
// "m:ss.mmm" (minutes not capped: 75:00.000 for an hour and a quarter).
QString clockText(int64_t us);

} // namespace trim
