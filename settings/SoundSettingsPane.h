#pragma once

#include "DeviceChoices.h"
#include "SoundSettings.h"

#include <QSettings>
#include <QWidget>

#include <array>

class PulseDevices;
class QComboBox;
class QLabel;
class QTimer;
class SoundDeviceBox;

// The sound page of the settings window: which sources a recording takes its
// sound from, the device and the level of each, with a live meter for each
// chosen one while the page is on screen. Every change is stored at once.
class SoundSettingsPane : public QWidget
{
    Q_OBJECT

public:
    explicit SoundSettingsPane(QWidget *parent = nullptr);
    ~SoundSettingsPane() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum { MicrophoneSlot, DesktopSlot, SlotCount };

    void buildLayout();
    void connectServer();
    void retranslate();
    void fillSources();
    void showChosenSources();
    void showProblems();
    void save();
    void updateMeters();
    void onSourcesActivated(int index);
    void onDevicesChanged(const DeviceSnapshot &snapshot);
    void onServerFailed(const QString &reason);

    QSettings m_store;
    SoundSettings m_settings;
    QString m_saveError;
    DeviceSnapshot m_snapshot;
    bool m_snapshotKnown = false;

    QLabel *m_sourcesLabel = nullptr;
    QComboBox *m_sources = nullptr;
    QLabel *m_problems = nullptr;
    std::array<SoundDeviceBox *, SlotCount> m_boxes {};
    PulseDevices *m_pulse = nullptr;
    QTimer *m_retry = nullptr;
};
