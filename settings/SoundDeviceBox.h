#pragma once

#include "DeviceChoices.h"

#include <QGroupBox>

class LevelMeter;
class QComboBox;
class QLabel;
class QSlider;

// One sound source of the sound page: its device, what is wrong with it in
// words, its level (the gain the recording applies) and a meter showing the
// level after that gain.
class SoundDeviceBox : public QGroupBox
{
    Q_OBJECT

public:
    SoundDeviceBox(DeviceChoices::Role role, QWidget *parent = nullptr);

    // The stored device name (SoundSettings::kDefaultDevice for the default).
    void setDevice(const QString &name);
    QString device() const { return m_device; }
    void setLevelPercent(int percent);
    int levelPercent() const;

    void setSnapshot(const DeviceSnapshot &snapshot);
    // An empty reason: the server answers.
    void setServerFailure(const QString &reason);
    void setMeterFailure(bool gone, const QString &reason);
    void setPeak(double peak);
    void clearPeak();
    // The source to meter for the chosen device now (the default resolved),
    // or empty when there is none to meter.
    QByteArray meterSource() const;

    void retranslate();

signals:
    void deviceChosen(const QString &name);
    void levelChosen(int percent);

private:
    void buildLayout();
    void fillDevices();
    void showStatus();
    void showPercent();
    void onDeviceActivated(int index);
    QString choiceText(const DeviceChoice &choice) const;
    const DeviceChoice *currentChoice() const;

    DeviceChoices::Role m_role;
    QString m_device;
    DeviceSnapshot m_snapshot;
    bool m_haveSnapshot = false;
    QList<DeviceChoice> m_choices;
    QString m_serverFailure;
    QString m_meterFailure;
    bool m_meterGone = false;
    double m_peak = 0.0;

    QLabel *m_deviceLabel = nullptr;
    QComboBox *m_devices = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_levelLabel = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_percent = nullptr;
    LevelMeter *m_meter = nullptr;
};
