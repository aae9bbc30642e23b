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

// Where the copy of the group starting at `key` stops: the longest run of
// its packets (in decode order) that are all shown before the end and before
// every frame of the group still to be kept. Decoding needs only earlier
// packets, so the run decodes alone; the frames after it are encoded again.
int copyEndInGroup(const QVector<PacketInfo> &packets, int key, int groupEnd, int64_t endTs)
{
    int best = key;
    int64_t copiedMax = INT64_MIN;
    for (int c = key; c < groupEnd; ++c) {
        if (packets[c].pts >= endTs)
            break;
        copiedMax = std::max(copiedMax, packets[c].pts);
        bool laterKeptAfter = true;
        for (int i = c + 1; i < groupEnd; ++i) {
            if (packets[i].pts < endTs && packets[i].pts <= copiedMax)
                laterKeptAfter = false;
        }
        if (laterKeptAfter)
            best = c + 1;
    }
    return best;
}

// The earliest frame of the group from `from` on that is shown before the end.
int64_t firstKeptFrom(const QVector<PacketInfo> &packets, int from, int groupEnd, int64_t endTs)
{
    int64_t first = endTs;
    for (int i = from; i < groupEnd; ++i) {
        if (packets[i].pts < endTs)
            first = std::min(first, packets[i].pts);
    }
    return first;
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
    const int copyEnd = copyEndInGroup(packets, tailKey, groupEnd, endTs);
    if (copyEnd == copyKey) {
        // Nothing whole to copy: the frames are encoded again in one run.
        plan.head = {plan.firstShownPts < packets[copyKey].pts ? headKey : copyKey, groupEnd, plan.firstShownPts,
                     endTs};
        return plan;
    }
    if (plan.firstShownPts < packets[copyKey].pts)
        plan.head = {headKey, copyKey, plan.firstShownPts, packets[copyKey].pts};
    plan.copyFrom = copyKey;
    plan.copyTo = copyEnd;
    const int64_t tailFrom = firstKeptFrom(packets, copyEnd, groupEnd, endTs);
    if (tailFrom < endTs)
        plan.tail = {tailKey, groupEnd, tailFrom, endTs};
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
