#pragma once

#include <QList>
#include <QString>

// A PulseAudio source as the server lists it.
struct PulseDevice {
    QString name; // stable across restarts; what the settings store
    QString description; // what people read ("Built-in Audio Analog Stereo")
    bool monitor = false; // the monitor of a sink: what that sink plays

    bool operator==(const PulseDevice &o) const
    {
        return name == o.name && description == o.description && monitor == o.monitor;
    }
};

// What the server offers at one moment.
struct DeviceSnapshot {
    QList<PulseDevice> sources;
    QString defaultSource;
    // The monitor of the default sink; empty when the server has no sink.
    QString defaultSinkMonitor;

    bool operator==(const DeviceSnapshot &o) const
    {
        return sources == o.sources && defaultSource == o.defaultSource && defaultSinkMonitor == o.defaultSinkMonitor;
    }
    bool operator!=(const DeviceSnapshot &o) const { return !(*this == o); }
};

// One entry of a device list: the default first, then the server's devices
// of that kind in the server's order, then the stored device when it is not
// among them: as it is when the server has it as the other kind, as missing
// when the server does not have it (unplugged, or its module unloaded), so
// that a choice survives a device's absence.
struct DeviceChoice {
    enum Kind { Default, Connected, Missing };
    Kind kind = Default;
    QString name;
    // Of the device itself; for the default, of the device it stands for
    // now (empty when there is none).
    QString description;

    bool operator==(const DeviceChoice &o) const
    {
        return kind == o.kind && name == o.name && description == o.description;
    }
};

class DeviceChoices
{
public:
    enum Role { Microphone, DesktopSound };

    // Microphones are the sources that are not monitors; desktop sound is
    // the sinks' monitors.
    static QList<DeviceChoice> choices(const DeviceSnapshot &snapshot, Role role, const QString &stored);
    // The index of `name` in `list`, or -1.
    static int indexOf(const QList<DeviceChoice> &list, const QString &name);
};
