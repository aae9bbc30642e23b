/*
 * Builds the trim window and runs its two jobs, reading the recording's frame times and trimming,
 * one at a time on the QThread in m_worker. open stops any running job, gives the file to the
 * player and reads the index on the worker; the result returns to the GUI thread as a queued call
 * to indexRead, which fills the timeline and enables Apply. apply trims the file onto itself over
 * the timeline's range, and trimFinished takes the queued result. Each result handler reaps the
 * thread first, so an empty m_worker means no job runs.
 */
#include "TrimWindow.h"

#include "RecordingIndex.h"
#include "RecordingTrimmer.h"
#include "TrimTimeline.h"
#include "TrimTimes.h"

#include <QAudioOutput>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// The progress bar counts in thousandths.
constexpr int kProgressSteps = 1000;
// Pixels: the smallest picture that still shows what is on screen at 16:9.
constexpr QSize kMinimumPicture(320, 180);
// Pixels: a 640x360 picture with the timeline and buttons under it.
constexpr QSize kInitialSize(680, 520);

} // namespace

TrimWindow::TrimWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_trimmer(std::make_unique<RecordingTrimmer>())
{
    buildLayout();
    retranslate();
    resize(kInitialSize);
    setWorking(false);
    // setWorking(false) enables Apply, so it is disabled again until the frames are known.
    m_apply->setEnabled(false);
}

// The worker's code uses this window and its flags, so it is stopped and waited for before the
// members are destroyed.
TrimWindow::~TrimWindow() { stopWorker(); }

void TrimWindow::buildLayout()
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_video = new QVideoWidget(this);
    m_video->setMinimumSize(kMinimumPicture);
    m_player->setVideoOutput(m_video);
    m_timeline = new TrimTimeline(this);
    m_times = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, kProgressSteps);
    m_play = new QPushButton(this);
    m_apply = new QPushButton(this);
    m_cancel = new QPushButton(this);
    m_apply->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_play);
    buttons->addWidget(m_times, 1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_video, 1);
    layout->addWidget(m_timeline);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);

    connect(m_timeline, &TrimTimeline::rangeChanged, this, &TrimWindow::showRange);
    // The picture follows the handle that moved: the first frame kept, or
    // the last one (shown until the end, so a millisecond before it).
    connect(m_timeline, &TrimTimeline::rangeChanged, this, [this](qint64 startUs, qint64 endUs) {
        // The last shown range tells which handle moved. Example: an end of 2000000 µs shows 1999
        // ms, the last millisecond of the last kept frame.
        if (startUs != m_shownStartUs)
            m_player->setPosition(startUs / 1000);
        else if (endUs != m_shownEndUs)
            m_player->setPosition(endUs / 1000 - 1);
        m_shownStartUs = startUs;
        m_shownEndUs = endUs;
    });
    connect(m_timeline, &TrimTimeline::seekRequested, this, [this](qint64 us) { m_player->setPosition(us / 1000); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { m_timeline->setPosition(ms * 1000); });
    // Only the Play/Pause text depends on the playback state.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { retranslate(); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { m_message->setText(text); });
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_apply, &QPushButton::clicked, this, &TrimWindow::apply);
    connect(m_cancel, &QPushButton::clicked, this, &TrimWindow::cancelOrClose);
}

void TrimWindow::retranslate()
{
    setWindowTitle(tr("Trim recording"));
    m_play->setText(m_player->playbackState() == QMediaPlayer::PlayingState ? tr("Pause") : tr("Play"));
    m_apply->setText(tr("Apply"));
    m_cancel->setText(tr("Cancel"));
    showRange(m_timeline->startUs(), m_timeline->endUs());
}

void TrimWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TrimWindow::showRange(qint64 startUs, qint64 endUs)
{
    m_times->setText(tr("Start %1, end %2, length %3")
                         .arg(trim::clockText(startUs), trim::clockText(endUs), trim::clockText(endUs - startUs)));
}

bool TrimWindow::isBusy() const { return m_worker != nullptr; }

void TrimWindow::open(const QString &path)
{
    stopWorker();
    m_path = path;
    m_message->setText(tr("Reading the recording..."));
    m_apply->setEnabled(false);
    m_player->setSource(QUrl::fromLocalFile(path));
    // The flag is cleared only after stopWorker has set it and waited, so the new read does not
    // start cancelled.
    m_indexCancelled = false;
    m_worker.reset(QThread::create([this, path] {
        trim::RecordingIndex index;
        QString error;
        const bool ok = trim::readRecordingIndex(path, &index, &error, &m_indexCancelled);
        // A read that succeeds with no frames reaches indexRead the same way as a failure: as an
        // empty list.
        const QVector<int64_t> frames = ok ? index.frameTimesUs() : QVector<int64_t>();
        const int64_t duration = ok ? index.durationUs() : 0;
        QMetaObject::invokeMethod(
            this, [this, frames, duration, error] { indexRead(frames, duration, error); }, Qt::QueuedConnection);
    }));
    m_worker->start();
}

void TrimWindow::indexRead(const QVector<int64_t> &framesUs, int64_t durationUs, const QString &error)
{
    // The thread has posted this call as its last step, so the wait is short.
    reapWorker();
    if (framesUs.isEmpty()) {
        const QString message = tr("Cannot open the recording: %1").arg(error);
        m_message->setText(message);
        emit failed(message);
        return;
    }
    m_timeline->setFrames(framesUs, durationUs);
    // Paused, the player shows the first picture instead of an empty frame.
    m_player->pause();
    m_message->clear();
    m_apply->setEnabled(true);
    emit ready();
}

void TrimWindow::apply()
{
    // Apply is ignored while a job runs or before a file is opened.
    if (isBusy() || m_path.isEmpty())
        return;
    m_player->pause();
    setWorking(true);
    m_cancelling = false;
    m_trimming = true;
    m_message->setText(tr("Trimming..."));
    const QString path = m_path;
    const int64_t start = m_timeline->startUs();
    const int64_t end = m_timeline->endUs();
    // isBusy was false, so no thread still uses the trimmer destroyed here.
    m_trimmer = std::make_unique<RecordingTrimmer>();
    // Called for every packet on the trim's thread: only a new step is posted.
    m_trimmer->setProgressCallback([bar = m_progress, shown = -1](double fraction) mutable {
        const int value = int(fraction * kProgressSteps);
        if (value == shown)
            return;
        shown = value;
        QMetaObject::invokeMethod(
            bar, [bar, value] { bar->setValue(value); }, Qt::QueuedConnection);
    });
    RecordingTrimmer *trimmer = m_trimmer.get();
    m_worker.reset(QThread::create([this, trimmer, path, start, end] {
        // The same path is both the source and the destination.
        const bool ok = trimmer->trim(path, path, start, end);
        const QString error = ok ? QString() : trimmer->errorString();
        QMetaObject::invokeMethod(
            this, [this, ok, error] { trimFinished(ok, error); }, Qt::QueuedConnection);
    }));
    m_worker->start();
}

void TrimWindow::trimFinished(bool ok, const QString &error)
{
    reapWorker();
    m_trimming = false;
    setWorking(false);
    if (ok) {
        m_message->clear();
        emit trimmed(m_path);
        close();
        return;
    }
    // A failure after the user cancelled is reported as the recording left unchanged, and failed()
    // is not emitted.
    if (m_cancelling) {
        m_message->setText(tr("The recording was left as it was."));
        return;
    }
    const QString message = tr("Cannot trim the recording: %1").arg(error);
    m_message->setText(message);
    emit failed(message);
}

void TrimWindow::cancelOrClose()
{
    // While trimming, Cancel only asks the trimmer to stop; the window waits for trimFinished.
    if (m_trimming) {
        m_cancelling = true;
        m_trimmer->cancel();
        return;
    }
    close();
}

void TrimWindow::setWorking(bool working)
{
    m_progress->setVisible(working);
    // Each run starts the bar at zero.
    m_progress->setValue(0);
    m_apply->setEnabled(!working);
    m_timeline->setEnabled(!working);
}

// The thread is told to stop and waited for: it polls the flag between
// packets, so this takes a few milliseconds.
void TrimWindow::stopWorker()
{
    // Either job may be running, so both are told to stop.
    m_indexCancelled = true;
    if (m_trimmer)
        m_trimmer->cancel();
    reapWorker();
}

void TrimWindow::reapWorker()
{
    // A QThread must not be destroyed while it runs, so it is waited for first.
    if (m_worker)
        m_worker->wait();
    m_worker.reset();
}
