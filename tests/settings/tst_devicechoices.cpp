// The device lists of the sound page, from what the server offers and what
// is stored: the default first, microphones apart from monitors, and a stored
// device kept when the server no longer has it.
#include "DeviceChoices.h"
#include "SoundSettings.h"

#include <QtTest>

Q_DECLARE_METATYPE(DeviceChoices::Role)
Q_DECLARE_METATYPE(DeviceSnapshot)

namespace {

DeviceSnapshot serverWithDevices()
{
    DeviceSnapshot s;
    s.sources = {{QStringLiteral("vsink.monitor"), QStringLiteral("Monitor of Null Output"), true},
                 {QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), false},
                 {QStringLiteral("hdmi.monitor"), QStringLiteral("Monitor of HDMI"), true},
                 {QStringLiteral("builtin-mic"), QStringLiteral("Built-in Microphone"), false}};
    s.defaultSource = QStringLiteral("builtin-mic");
    s.defaultSinkMonitor = QStringLiteral("hdmi.monitor");
    return s;
}

QStringList render(const QList<DeviceChoice> &list)
{
    static const char *const kinds[] = {"default", "connected", "missing"};
    QStringList out;
    for (const DeviceChoice &c : list)
        out << QStringLiteral("%1:%2:%3").arg(QLatin1String(kinds[c.kind]), c.name, c.description);
    return out;
}

} // namespace

class TestDeviceChoices : public QObject
{
    Q_OBJECT

private slots:
    void choices_data();
    void choices();
};

void TestDeviceChoices::choices_data()
{
    QTest::addColumn<DeviceSnapshot>("snapshot");
    QTest::addColumn<DeviceChoices::Role>("role");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");

    const DeviceSnapshot full = serverWithDevices();
    const QString def = SoundSettings::kDefaultDevice;
    QTest::newRow("microphones: no monitors, the default source's name")
        << full << DeviceChoices::Microphone << def
        << QStringList {"default:default:Built-in Microphone", "connected:usb-mic:USB Microphone",
                        "connected:builtin-mic:Built-in Microphone"};
    QTest::newRow("desktop sound: only monitors, the default sink's")
        << full << DeviceChoices::DesktopSound << def
        << QStringList {"default:default:Monitor of HDMI", "connected:vsink.monitor:Monitor of Null Output",
                        "connected:hdmi.monitor:Monitor of HDMI"};
    QTest::newRow("a stored device that is there is listed once")
        << full << DeviceChoices::Microphone << "usb-mic"
        << QStringList {"default:default:Built-in Microphone", "connected:usb-mic:USB Microphone",
                        "connected:builtin-mic:Built-in Microphone"};
    QTest::newRow("a stored device that is gone is kept at the end")
        << full << DeviceChoices::DesktopSound << "vmic.monitor"
        << QStringList {"default:default:Monitor of HDMI", "connected:vsink.monitor:Monitor of Null Output",
                        "connected:hdmi.monitor:Monitor of HDMI", "missing:vmic.monitor:"};
    QTest::newRow("a monitor stored as microphone is kept at the end, connected")
        << full << DeviceChoices::Microphone << "vsink.monitor"
        << QStringList {"default:default:Built-in Microphone", "connected:usb-mic:USB Microphone",
                        "connected:builtin-mic:Built-in Microphone", "connected:vsink.monitor:Monitor of Null Output"};
    QTest::newRow("a microphone stored as desktop sound is kept at the end, connected")
        << full << DeviceChoices::DesktopSound << "usb-mic"
        << QStringList {"default:default:Monitor of HDMI", "connected:vsink.monitor:Monitor of Null Output",
                        "connected:hdmi.monitor:Monitor of HDMI", "connected:usb-mic:USB Microphone"};
    QTest::newRow("no server: the default and the stored device")
        << DeviceSnapshot() << DeviceChoices::Microphone << "usb-mic"
        << QStringList {"default:default:", "missing:usb-mic:"};
    DeviceSnapshot noSink = full;
    noSink.defaultSinkMonitor.clear();
    QTest::newRow("no sink: the default has no description")
        << noSink << DeviceChoices::DesktopSound << def
        << QStringList {"default:default:", "connected:vsink.monitor:Monitor of Null Output",
                        "connected:hdmi.monitor:Monitor of HDMI"};
}

void TestDeviceChoices::choices()
{
    QFETCH(DeviceSnapshot, snapshot);
    QFETCH(DeviceChoices::Role, role);
    QFETCH(QString, stored);
    const QList<DeviceChoice> list = DeviceChoices::choices(snapshot, role, stored);
    QTEST(render(list), "expected");
    const int at = DeviceChoices::indexOf(list, stored);
    QVERIFY(at >= 0);
    QCOMPARE(list[at].name, stored);
}

QTEST_GUILESS_MAIN(TestDeviceChoices)
#include "tst_devicechoices.moc"
