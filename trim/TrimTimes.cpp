/*
 * Snaps handle times to frame boundaries and shows times as clock text. Both snaps search for the
 * nearest value in an ascending list: snapStart in the frame times, snapEnd in every frame time
 * but the first plus the duration.
 */
#include "TrimTimes.h"

#include <algorithm>
#include <cstdlib>

namespace trim {

namespace {

// Needs a non-empty list; a tie goes to the earlier time, so 20000 between 0 and 40000 gives 0.
int64_t nearest(const QVector<int64_t> &sorted, int64_t us)
{
    const auto after = std::lower_bound(sorted.begin(), sorted.end(), us);
    if (after == sorted.begin())
        return *after;
    if (after == sorted.end())
        return sorted.last();
    const int64_t before = *(after - 1);
    return (us - before) <= (*after - us) ? before : *after;
}

} // namespace

int64_t snapStart(const QVector<int64_t> &frames, int64_t us) { return frames.isEmpty() ? 0 : nearest(frames, us); }

int64_t snapEnd(const QVector<int64_t> &frames, int64_t durationUs, int64_t us)
{
    QVector<int64_t> ends = frames.mid(1);
    ends.append(durationUs);
    return nearest(ends, us);
}

QString clockText(int64_t us)
{
    // Rounds to the millisecond, and negatives show as zero: 61234567 µs becomes 61235 ms,
    // "1:01.235".
    const int64_t ms = std::max<int64_t>(0, (us + 500) / 1000);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace trim
