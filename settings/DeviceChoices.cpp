/*
 * Builds the list a device picker shows from one snapshot of the sound server. A stored choice
 * stays in the list even when the server no longer has it.
 */
#include "DeviceChoices.h"

#include "SoundSettings.h"

#include <algorithm>

namespace {

QString descriptionOf(const DeviceSnapshot &snapshot, const QString &name)
{
    // Searches all sources, monitors included; an empty or unknown name gives an empty
    // description.
    for (const PulseDevice &d : snapshot.sources) {
        if (d.name == name)
            return d.description;
    }
    return QString();
}

} // namespace

QList<DeviceChoice> DeviceChoices::choices(const DeviceSnapshot &snapshot, Role role, const QString &stored)
{
    const bool wantMonitors = role == DesktopSound;
    const QString defaultName = wantMonitors ? snapshot.defaultSinkMonitor : snapshot.defaultSource;
    QList<DeviceChoice> list {
        {DeviceChoice::Default, SoundSettings::kDefaultDevice, descriptionOf(snapshot, defaultName)}};
    for (const PulseDevice &d : snapshot.sources) {
        if (d.monitor == wantMonitors)
            list.append({DeviceChoice::Connected, d.name, d.description});
    }
    // A stored name already in the list, including the default entry's own name, adds nothing. For
    // example, for the microphone with stored monitor "B", the list is the default, then the
    // non-monitor sources, then B as connected; an unplugged "C" would be added as missing.
    if (stored.isEmpty() || indexOf(list, stored) >= 0)
        return list;
    // A source of the other kind (a monitor set as the microphone by hand)
    // still records; only a device the server lacks is not connected.
    const auto other = std::find_if(snapshot.sources.cbegin(), snapshot.sources.cend(),
                                    [&stored](const PulseDevice &d) { return d.name == stored; });
    if (other != snapshot.sources.cend())
        list.append({DeviceChoice::Connected, stored, other->description});
    else
        list.append({DeviceChoice::Missing, stored, QString()});
    return list;
}

int DeviceChoices::indexOf(const QList<DeviceChoice> &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return -1;
}
