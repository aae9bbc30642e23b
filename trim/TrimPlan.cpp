#include "TrimPlan.h"

#include <algorithm>

namespace trim {

namespace {

// The key frame a frame's group of pictures starts with: the last key packet
// (in decode order) shown at or before it. Recordings have closed groups, so
// decoding from there reaches every frame of the group.
int keyBefore(const QVector<PacketInfo> &packets, int64_t pts)
{
    int found = -1;
    for (int i = 0; i < packets.size(); ++i) {
        if (packets[i].key && packets[i].pts <= pts)
            found = i;
    }
    return found;
}

int nextKeyAfter(const QVector<PacketInfo> &packets, int index)
{
    for (int i = index + 1; i < packets.size(); ++i) {
        if (packets[i].key)
            return i;
    }
    return packets.size();
}

int firstKeyIn(const QVector<PacketInfo> &packets, int64_t fromPts, int64_t toPts)
{
    for (int i = 0; i < packets.size(); ++i) {
        if (packets[i].key && packets[i].pts >= fromPts && packets[i].pts < toPts)
            return i;
    }
    return -1;
}

int lastKeyBelow(const QVector<PacketInfo> &packets, int from, int64_t toPts)
{
    int found = from;
    for (int i = from; i < packets.size(); ++i) {
        if (packets[i].key && packets[i].pts < toPts)
            found = i;
    }
    return found;
}

// Where the copy of the group starting at `key` can stop so that exactly
// the frames before the end are kept: -1 when a packet past the end is
// decoded before one that is kept (a reordered frame refers to it).
int cleanCopyEnd(const QVector<PacketInfo> &packets, int key, int groupEnd, int64_t endTs)
{
    int last = key;
    for (int i = key; i < groupEnd; ++i) {
        if (packets[i].pts < endTs)
            last = i;
    }
    for (int i = key; i <= last; ++i) {
        if (packets[i].pts >= endTs)
            return -1;
    }
    return last + 1;
}

int64_t frameShownAt(const QVector<PacketInfo> &packets, int64_t startTs)
{
    int64_t shown = INT64_MIN;
    int64_t earliest = INT64_MAX;
    for (const PacketInfo &p : packets) {
        earliest = std::min(earliest, p.pts);
        if (p.pts <= startTs)
            shown = std::max(shown, p.pts);
    }
    return shown == INT64_MIN ? earliest : shown;
}

} // namespace

TrimPlan planTrim(const QVector<PacketInfo> &packets, int64_t startTs, int64_t endTs)
{
    TrimPlan plan;
    if (packets.isEmpty() || keyBefore(packets, INT64_MAX) < 0) {
        plan.error = QStringLiteral("The recording has no pictures to keep.");
        return plan;
    }
    if (endTs <= startTs) {
        plan.error = QStringLiteral("The end of the cut is not after its start.");
        return plan;
    }
    plan.firstShownPts = frameShownAt(packets, startTs);
    if (plan.firstShownPts >= endTs) {
        plan.error = QStringLiteral("The recording has no pictures between the start and the end of the cut.");
        return plan;
    }
    const int headKey = std::max(0, keyBefore(packets, plan.firstShownPts));
    const int copyKey = firstKeyIn(packets, plan.firstShownPts, endTs);
    if (copyKey < 0) {
        plan.head = {headKey, nextKeyAfter(packets, headKey), plan.firstShownPts, endTs};
        return plan;
    }
    const int tailKey = lastKeyBelow(packets, copyKey, endTs);
    const int groupEnd = nextKeyAfter(packets, tailKey);
    const int cleanEnd = cleanCopyEnd(packets, tailKey, groupEnd, endTs);
    if (cleanEnd < 0 && tailKey == copyKey) {
        // Nothing whole to copy: the frames are encoded again in one run.
        plan.head = {plan.firstShownPts < packets[copyKey].pts ? headKey : copyKey, groupEnd, plan.firstShownPts,
                     endTs};
        return plan;
    }
    if (plan.firstShownPts < packets[copyKey].pts)
        plan.head = {headKey, copyKey, plan.firstShownPts, packets[copyKey].pts};
    plan.copyFrom = copyKey;
    if (cleanEnd >= 0) {
        plan.copyTo = cleanEnd;
    } else {
        plan.copyTo = tailKey;
        plan.tail = {tailKey, groupEnd, packets[tailKey].pts, endTs};
    }
    return plan;
}

QVector<int64_t> decodeTimesBefore(const QVector<int64_t> &pts, const QVector<int64_t> &proposedDts, int64_t nextDts)
{
    QVector<int64_t> out(pts.size());
    int64_t next = nextDts;
    for (int i = pts.size() - 1; i >= 0; --i) {
        out[i] = std::min({proposedDts.value(i, pts[i]), pts[i], next - 1});
        next = out[i];
    }
    return out;
}

QVector<int64_t> decodeTimesAfter(const QVector<int64_t> &pts, const QVector<int64_t> &proposedDts, int64_t previousDts)
{
    QVector<int64_t> out(pts.size());
    int64_t previous = previousDts;
    for (int i = 0; i < pts.size(); ++i) {
        out[i] = std::max(std::min(proposedDts.value(i, pts[i]), pts[i]), previous + 1);
        if (out[i] > pts[i])
            return {};
        previous = out[i];
    }
    return out;
}

QVector<int64_t> presentationTimes(const QVector<PacketInfo> &packets)
{
    QVector<int64_t> times;
    times.reserve(packets.size());
    for (const PacketInfo &p : packets)
        times.append(p.pts);
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace trim

namespace trim {

int64_t shownUntil(const QVector<int64_t> &sorted, int64_t pts, int64_t endTs)
{
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), pts);
    return next == sorted.end() ? endTs : std::min(*next, endTs);
}

} // namespace trim
