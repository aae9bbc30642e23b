/*
 * Group box for one sound role, microphone or desktop sound, with a device list, a status line, a
 * level slider with its percent, and a meter. The owner pushes state in: the stored device and
 * level, the sound server's device snapshot, server and meter failures, and meter peaks. From the
 * snapshot and the chosen device the box rebuilds its list through DeviceChoices and derives one
 * status line. The user's choices leave through deviceChosen and levelChosen. The owner's setters
 * block signals, so their values are not reported back.
 */
#include "SoundDeviceBox.h"

#include "LevelMeter.h"
#include "LevelScale.h"
#include "SoundSettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// The slider moves in steps of this many percent with the arrow keys, and
// ten times that with Page Up and Down.
constexpr int kLevelStepPercent = 5;

} // namespace

SoundDeviceBox::SoundDeviceBox(DeviceChoices::Role role, QWidget *parent)
    : QGroupBox(parent)
    , m_role(role)
    , m_device(SoundSettings::kDefaultDevice)
{
    // With the prefix the children are named, for example, "MicrophoneDevices" or "DesktopLevel".
    const QString prefix = role == DeviceChoices::Microphone ? QStringLiteral("Microphone") : QStringLiteral("Desktop");
    setObjectName(prefix + QStringLiteral("Box"));
    buildLayout();
    m_devices->setObjectName(prefix + QStringLiteral("Devices"));
    m_status->setObjectName(prefix + QStringLiteral("Status"));
    m_slider->setObjectName(prefix + QStringLiteral("Level"));
    m_meter->setObjectName(prefix + QStringLiteral("Meter"));
    fillDevices();
    showStatus();
    showPercent();
    retranslate();
}

void SoundDeviceBox::buildLayout()
{
    m_deviceLabel = new QLabel(this);
    m_devices = new QComboBox(this);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    QPalette warning = m_status->palette();
    // A fixed dark red, set in the label's palette, marks the status line as a warning.
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    m_status->setPalette(warning);
    m_levelLabel = new QLabel(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, SoundSettings::kMaxLevelPercent);
    m_slider->setSingleStep(kLevelStepPercent);
    // With kLevelStepPercent at 5, Page Up and Down move 50 percent.
    m_slider->setPageStep(10 * kLevelStepPercent);
    m_slider->setValue(SoundSettings::kDefaultLevelPercent);
    m_percent = new QLabel(this);
    // Reserves the width of "200 %", so the slider does not shift as the number grows.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("200 %")));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_meter = new LevelMeter(this);
    m_deviceLabel->setBuddy(m_devices);
    m_levelLabel->setBuddy(m_slider);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_deviceLabel, 0, 0);
    grid->addWidget(m_devices, 0, 1, 1, 2);
    grid->addWidget(m_status, 1, 1, 1, 2);
    grid->addWidget(m_levelLabel, 2, 0);
    grid->addWidget(m_slider, 2, 1);
    grid->addWidget(m_percent, 2, 2);
    grid->addWidget(m_meter, 3, 1);
    grid->setColumnStretch(1, 1);

    connect(m_devices, qOverload<int>(&QComboBox::activated), this, &SoundDeviceBox::onDeviceActivated);
    connect(m_slider, &QSlider::valueChanged, this, [this](int percent) {
        showPercent();
        // The raw peak is rescaled by the new level at once, so the meter follows the slider
        // without waiting for a new peak.
        setPeak(m_peak);
        // A drag is stored once, where it ends.
        if (!m_slider->isSliderDown())
            emit levelChosen(percent);
    });
    // During a drag valueChanged stores nothing, so the release sends the final value once.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { emit levelChosen(m_slider->value()); });
}

void SoundDeviceBox::retranslate()
{
    setTitle(m_role == DeviceChoices::Microphone ? tr("Microphone") : tr("Desktop sound"));
    m_deviceLabel->setText(tr("Device:"));
    m_levelLabel->setText(tr("Level:"));
    // Rebuilt because item texts such as "Default (%1)" are translated.
    fillDevices();
    showStatus();
}

void SoundDeviceBox::setDevice(const QString &name)
{
    // An empty name stands for the default device.
    m_device = name.isEmpty() ? SoundSettings::kDefaultDevice : name;
    // Failures belonged to the old device's meter; a new meter reports its own.
    m_meterFailure.clear();
    m_meterGone = false;
    fillDevices();
    showStatus();
}

void SoundDeviceBox::setLevelPercent(int percent)
{
    // Blocked so a level set by the owner is not sent back as levelChosen. As a result
    // valueChanged does not run, and the percent must be shown by hand.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(SoundSettings::clampLevel(percent));
    showPercent();
}

int SoundDeviceBox::levelPercent() const { return m_slider->value(); }

void SoundDeviceBox::setSnapshot(const DeviceSnapshot &snapshot)
{
    m_snapshot = snapshot;
    m_haveSnapshot = true;
    // A snapshot means the server answered, so its failure no longer holds.
    m_serverFailure.clear();
    // The owner starts the meter anew after each list; a failure that
    // persists is reported again by the new meter.
    m_meterFailure.clear();
    m_meterGone = false;
    fillDevices();
    showStatus();
}

void SoundDeviceBox::setServerFailure(const QString &reason)
{
    m_serverFailure = reason;
    // An empty reason only clears the failure and keeps the snapshot. Any other reason drops the
    // snapshot, and meterSource then returns nothing.
    if (!reason.isEmpty()) {
        m_haveSnapshot = false;
        m_snapshot = DeviceSnapshot();
        clearPeak();
    }
    fillDevices();
    showStatus();
}

void SoundDeviceBox::setMeterFailure(bool gone, const QString &reason)
{
    m_meterGone = gone;
    m_meterFailure = reason;
    clearPeak();
    showStatus();
}

void SoundDeviceBox::setPeak(double peak)
{
    m_peak = peak;
    // The peak is kept raw and scaled by the slider's level only for display, so a slider change
    // can rescale it.
    m_meter->setLevel(LevelScale::afterGain(peak, m_slider->value()));
}

void SoundDeviceBox::clearPeak() { setPeak(0.0); }

const DeviceChoice *SoundDeviceBox::currentChoice() const
{
    // Points into m_choices, so the pointer holds only until the next fillDevices.
    const int at = DeviceChoices::indexOf(m_choices, m_device);
    return at < 0 ? nullptr : &m_choices[at];
}

QByteArray SoundDeviceBox::meterSource() const
{
    const DeviceChoice *choice = currentChoice();
    // Empty means nothing to meter: no snapshot, no such choice, or a device that is not
    // connected.
    if (!m_haveSnapshot || !choice || choice->kind == DeviceChoice::Missing)
        return QByteArray();
    if (choice->kind == DeviceChoice::Connected)
        return choice->name.toUtf8();
    // The default choice meters what the snapshot names as default: the default source for the
    // microphone, the default sink's monitor for desktop sound.
    const QString &resolved =
        m_role == DeviceChoices::Microphone ? m_snapshot.defaultSource : m_snapshot.defaultSinkMonitor;
    return resolved.toUtf8();
}

QString SoundDeviceBox::choiceText(const DeviceChoice &choice) const
{
    switch (choice.kind) {
    case DeviceChoice::Default:
        return choice.description.isEmpty() ? tr("Default") : tr("Default (%1)").arg(choice.description);
    case DeviceChoice::Connected:
        return choice.description.isEmpty() ? choice.name : choice.description;
    case DeviceChoice::Missing:
        break;
    }
    // Missing breaks out of the switch to reach this line, naming the device as stored.
    return tr("%1 (not connected)").arg(choice.name);
}

void SoundDeviceBox::fillDevices()
{
    m_choices = DeviceChoices::choices(m_snapshot, m_role, m_device);
    // Signals stay blocked while the list is rebuilt and reselected. If the device is not among
    // the choices, the index is -1, which leaves no item selected.
    const QSignalBlocker quiet(m_devices);
    m_devices->clear();
    for (const DeviceChoice &choice : m_choices)
        m_devices->addItem(choiceText(choice), choice.name);
    m_devices->setCurrentIndex(DeviceChoices::indexOf(m_choices, m_device));
}

void SoundDeviceBox::showStatus()
{
    const DeviceChoice *choice = currentChoice();
    // Judged only with a snapshot, so nothing reads "not connected" before the first one. A
    // default choice whose resolved source is empty also counts as missing.
    const bool missing =
        m_haveSnapshot && (!choice || choice->kind == DeviceChoice::Missing || meterSource().isEmpty());
    QString text;
    // Priority: server failure, then a missing device or a gone meter, then other meter failures.
    // A meter failure with gone set therefore reads as "not connected".
    if (!m_serverFailure.isEmpty())
        text = tr("No sound server is reachable (%1).").arg(m_serverFailure);
    else if (missing || (m_meterGone && !m_meterFailure.isEmpty()))
        text = tr("This device is not connected.");
    else if (!m_meterFailure.isEmpty())
        text = tr("The level cannot be measured (%1).").arg(m_meterFailure);
    m_status->setText(text);
    // Hidden when empty, so no blank row is left under the list.
    m_status->setVisible(!text.isEmpty());
}

void SoundDeviceBox::showPercent() { m_percent->setText(QStringLiteral("%1 %").arg(m_slider->value())); }

void SoundDeviceBox::onDeviceActivated(int index)
{
    // Reselecting the current device, or an index outside the list, does nothing and emits
    // nothing.
    if (index < 0 || index >= m_choices.size() || m_choices[index].name == m_device)
        return;
    m_device = m_choices[index].name;
    m_meterFailure.clear();
    m_meterGone = false;
    // The shown peak belonged to the old device.
    clearPeak();
    // The list is rebuilt, as DeviceChoices builds it from the chosen name.
    fillDevices();
    showStatus();
    emit deviceChosen(m_device);
}
