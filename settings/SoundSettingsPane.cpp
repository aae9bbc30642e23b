/*
 * Runs the sound page: it loads the stored settings, shows a chooser for which sources are
 * recorded and one SoundDeviceBox per slot, and writes every change back through
 * SoundSettings::save as soon as it happens. While the page is visible, a PulseDevices object is
 * started. Its device lists go to both boxes, and its peaks and meter failures go to the box of
 * the reporting slot. After a server failure, a single-shot timer starts it again. Hiding the page
 * stops the server link, the retry and the meters, and forgets the last device list.
 */
#include "SoundSettingsPane.h"

#include "PulseDevices.h"
#include "SoundDeviceBox.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// While the page is open and no server answers, it is asked again this
// often (ms): a sound server started meanwhile shows up within seconds,
// and connection attempts to a missing socket cost nothing.
constexpr int kServerRetryMs = 3000;

} // namespace

// m_settings is loaded from m_store in the initializer list. This works only because m_store is
// declared before m_settings in the class and so is constructed first.
SoundSettingsPane::SoundSettingsPane(QWidget *parent)
    : QWidget(parent)
    , m_settings(SoundSettings::load(m_store))
    , m_pulse(new PulseDevices(this))
    , m_retry(new QTimer(this))
{
    setObjectName(QStringLiteral("SoundSettingsPane"));
    // The boxes must exist before the server signals are connected and before the stored device
    // and level are put into them; retranslate() comes last because it fills the sources list from
    // m_settings.
    buildLayout();
    connectServer();
    m_boxes[MicrophoneSlot]->setDevice(m_settings.microphoneDevice);
    m_boxes[MicrophoneSlot]->setLevelPercent(m_settings.microphoneLevelPercent);
    m_boxes[DesktopSlot]->setDevice(m_settings.desktopDevice);
    m_boxes[DesktopSlot]->setLevelPercent(m_settings.desktopLevelPercent);
    retranslate();
}

SoundSettingsPane::~SoundSettingsPane() = default;

void SoundSettingsPane::buildLayout()
{
    m_sourcesLabel = new QLabel(this);
    m_sources = new QComboBox(this);
    m_sources->setObjectName(QStringLiteral("SoundSources"));
    m_sourcesLabel->setBuddy(m_sources);
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("SoundProblems"));
    m_problems->setWordWrap(true);
    m_boxes[MicrophoneSlot] = new SoundDeviceBox(DeviceChoices::Microphone, this);
    m_boxes[DesktopSlot] = new SoundDeviceBox(DeviceChoices::DesktopSound, this);

    auto *sourcesRow = new QHBoxLayout;
    sourcesRow->addWidget(m_sourcesLabel);
    sourcesRow->addWidget(m_sources, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(sourcesRow);
    column->addWidget(m_problems);
    for (SoundDeviceBox *box : m_boxes)
        column->addWidget(box);
    column->addStretch(1);

    // Connected to activated rather than currentIndexChanged, so only a user's choice saves, while
    // the clear() and setCurrentIndex() in fillSources() trigger nothing.
    connect(m_sources, qOverload<int>(&QComboBox::activated), this, &SoundSettingsPane::onSourcesActivated);
    for (SoundDeviceBox *box : m_boxes) {
        // A new device changes the source the meter should listen to, so the meters are re-aimed
        // after saving; a new level only needs saving.
        connect(box, &SoundDeviceBox::deviceChosen, this, [this] {
            save();
            updateMeters();
        });
        connect(box, &SoundDeviceBox::levelChosen, this, &SoundSettingsPane::save);
    }
}

void SoundSettingsPane::connectServer()
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(kServerRetryMs);
    // The timer is single-shot and only onServerFailed() starts it, so each failure schedules one
    // more attempt; the visibility check skips a tick that arrives after the page went away.
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (isVisible())
            m_pulse->start();
    });
    connect(m_pulse, &PulseDevices::devicesChanged, this, &SoundSettingsPane::onDevicesChanged);
    connect(m_pulse, &PulseDevices::serverFailed, this, &SoundSettingsPane::onServerFailed);
    // The slot arrives from PulseDevices as a plain int and indexes m_boxes, so values outside
    // 0..SlotCount-1 are dropped; the same guard protects meter failures below.
    connect(m_pulse, &PulseDevices::peakMeasured, this, [this](int slot, double peak) {
        if (slot >= 0 && slot < SlotCount)
            m_boxes[slot]->setPeak(peak);
    });
    connect(m_pulse, &PulseDevices::meterFailed, this, [this](int slot, bool gone, const QString &reason) {
        if (slot >= 0 && slot < SlotCount)
            m_boxes[slot]->setMeterFailure(gone, reason);
    });
}

void SoundSettingsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // isVisible() is already true here, so updateMeters() hands the chosen sources to PulseDevices
    // before it starts.
    updateMeters();
    m_pulse->start();
}

void SoundSettingsPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing listens to a device while nobody sees the page.
    m_retry->stop();
    m_pulse->stop();
    // Forgetting the list makes the first list after the page reopens reach the boxes and the
    // meters even if it is unchanged.
    m_snapshotKnown = false;
    for (SoundDeviceBox *box : m_boxes)
        box->clearPeak();
}

void SoundSettingsPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SoundSettingsPane::retranslate()
{
    setWindowTitle(tr("Sound"));
    m_sourcesLabel->setText(tr("Record sound from:"));
    fillSources();
    for (SoundDeviceBox *box : m_boxes)
        box->retranslate();
    showProblems();
}

void SoundSettingsPane::fillSources()
{
    // Rebuilt on every retranslate so the texts follow the language; each item carries its
    // SoundSources value as an int, read back in onSourcesActivated(), and the stored choice is
    // selected again.
    const std::pair<SoundSources, QString> items[] = {{SoundSources::None, tr("No sound")},
                                                      {SoundSources::Microphone, tr("The microphone")},
                                                      {SoundSources::Desktop, tr("The desktop sound")},
                                                      {SoundSources::Both, tr("The microphone and the desktop sound")}};
    m_sources->clear();
    for (const auto &item : items) {
        m_sources->addItem(item.second, int(item.first));
        if (item.first == m_settings.sources)
            m_sources->setCurrentIndex(m_sources->count() - 1);
    }
    showChosenSources();
}

void SoundSettingsPane::showChosenSources()
{
    m_boxes[MicrophoneSlot]->setEnabled(m_settings.recordsMicrophone());
    m_boxes[DesktopSlot]->setEnabled(m_settings.recordsDesktop());
}

void SoundSettingsPane::showProblems()
{
    // Problems found when loading plus the error of the last failed save; the label is hidden when
    // there is neither.
    QStringList lines = m_settings.problems;
    if (!m_saveError.isEmpty())
        lines.append(m_saveError);
    m_problems->setText(lines.join(QLatin1Char('\n')));
    m_problems->setVisible(!lines.isEmpty());
}

void SoundSettingsPane::onSourcesActivated(int index)
{
    const auto chosen = SoundSources(m_sources->itemData(index).toInt());
    // Choosing the entry already stored writes nothing.
    if (chosen == m_settings.sources)
        return;
    m_settings.sources = chosen;
    showChosenSources();
    save();
    updateMeters();
}

void SoundSettingsPane::save()
{
    // Every save takes all four values from the boxes, so a change in either box writes both; the
    // error of an earlier save is cleared before trying again.
    m_settings.microphoneDevice = m_boxes[MicrophoneSlot]->device();
    m_settings.microphoneLevelPercent = m_boxes[MicrophoneSlot]->levelPercent();
    m_settings.desktopDevice = m_boxes[DesktopSlot]->device();
    m_settings.desktopLevelPercent = m_boxes[DesktopSlot]->levelPercent();
    m_saveError.clear();
    // Every value is written anew, so what was not understood is gone.
    if (m_settings.save(&m_store, &m_saveError))
        m_settings.problems.clear();
    showProblems();
}

void SoundSettingsPane::updateMeters()
{
    // Indexed by slot, in the order of the slot enum. Example: with only the microphone recorded
    // and the page shown, slot 0 gets the microphone box's meterSource() and slot 1 gets an empty
    // source with its peak cleared.
    const bool recorded[SlotCount] = {m_settings.recordsMicrophone(), m_settings.recordsDesktop()};
    for (int slot = 0; slot < SlotCount; ++slot) {
        const bool wanted = isVisible() && recorded[slot];
        if (!wanted)
            m_boxes[slot]->clearPeak();
        m_pulse->setMeter(slot, wanted ? m_boxes[slot]->meterSource() : QByteArray());
    }
}

void SoundSettingsPane::onDevicesChanged(const DeviceSnapshot &snapshot)
{
    // Any answer from the server ends a pending retry.
    m_retry->stop();
    // The server announces many changes that leave the lists as they were
    // (a source starting to run because a meter listens to it); refilling
    // the lists then would close an open list under the user's pointer, and
    // starting a failed meter again would fail again.
    if (m_snapshotKnown && snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    m_snapshotKnown = true;
    for (SoundDeviceBox *box : m_boxes)
        box->setSnapshot(snapshot);
    updateMeters();
}

void SoundSettingsPane::onServerFailed(const QString &reason)
{
    // Forgotten so that the next list after a failure is applied even if it equals the one before.
    m_snapshotKnown = false;
    for (SoundDeviceBox *box : m_boxes)
        box->setServerFailure(reason);
    updateMeters();
    // No retry while hidden, because showEvent() starts the server again anyway.
    if (isVisible())
        m_retry->start();
}
