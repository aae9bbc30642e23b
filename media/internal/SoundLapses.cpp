/*
 * Builds the single after-stop message about sound sources that went silent: each stop with its
 * player-style position, then what the remaining sources still carry, then each distinct reason
 * once.
 */
#include "SoundLapses.h"

#include <algorithm>

namespace media {

namespace {

// "0:12", "12:05", "1:02:03": as a player shows the position.
QString positionText(int64_t ns)
{
    const int64_t seconds = std::max<int64_t>(ns, 0) / 1000000000;
    // Minutes wrap at 60 so the hours go in their own field; negative times show as 0:00.
    const QString minSec = QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return minSec;
    // For example, 3723 s gives minSec "2:03", padded to "02:03", so the result is "1:02:03".
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg(minSec.rightJustified(5, QLatin1Char('0')));
}

QString subject(const SoundLapse &lapse) { return lapse.name.isEmpty() ? QStringLiteral("sound") : lapse.name; }

QString whatIsLeft(const std::vector<SoundLapse> &lapses, const QStringList &names)
{
    QStringList left = names;
    // Every source that stopped is taken out of the names, so an empty list means every source is
    // silent.
    for (const SoundLapse &lapse : lapses)
        left.removeAll(lapse.name);
    if (left.isEmpty())
        return QStringLiteral("the rest of the recording is silent");
    return QStringLiteral("the rest of the recording has the %1 only").arg(left.join(QStringLiteral(" and the ")));
}

} // namespace

QString describeSoundLapses(const std::vector<SoundLapse> &lapses, const QStringList &names)
{
    if (lapses.empty())
        return QString();
    QStringList stops;
    QStringList reasons;
    for (const SoundLapse &lapse : lapses) {
        const QString at = positionText(lapse.atNs);
        // Only the first stop gets the capital "The" and "stopped"; the later ones join it with "
        // and ".
        stops.append(stops.isEmpty() ? QStringLiteral("The %1 stopped at %2").arg(subject(lapse), at)
                                     : QStringLiteral("the %1 at %2").arg(subject(lapse), at));
        // Empty reasons are skipped, and a reason shared by several sources is added once.
        if (!lapse.reason.isEmpty() && !reasons.contains(lapse.reason))
            reasons.append(lapse.reason);
    }
    QString text =
        stops.join(QStringLiteral(" and ")) + QStringLiteral("; ") + whatIsLeft(lapses, names) + QLatin1Char('.');
    if (!reasons.isEmpty())
        text += QLatin1Char(' ') + reasons.join(QLatin1Char(' '));
    return text;
}

} // namespace media
