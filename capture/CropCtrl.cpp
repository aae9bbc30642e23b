#include "CropCtrl.h"

#include "Countdown.h"
#include "CountdownSetting.h"
#include "CropPanels.h"
#include "CropSelection.h"
#include "LastArea.h"
#include "MonitorPanes.h"
#include "PanelStyle.h"
#include "RecordingController.h"
#include "SharingIndicator.h"
#include "TrimWindow.h"
#include "VideosFolder.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace {
// The countdown's digit against the area's smaller side: large enough to
// read across the room, with a margin inside the area; in pixels, the
// smallest that still reads and the largest worth drawing.
constexpr double countdownShare = 0.7;
constexpr int countdownMinPixels = 12;
constexpr int countdownMaxPixels = 400;
} // namespace

CropCtrl::CropCtrl(QWidget *parent)
    : QWidget(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , captureBackend(media::captureBackendFromEnvironment())
{
    // The engine's objects first: they live exactly as long as the overlay.
    recording = std::make_unique<RecordingController>(this);

    setAttribute(Qt::WA_TranslucentBackground, true);
    // Moves must arrive without a button held: the hint follows the pointer
    // and the cursor shape tells what a press would do.
    setAttribute(Qt::WA_MouseTracking, true);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/windowIcon.png")));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CropCtrl::showContextMenu);

    countdown = std::make_unique<Countdown>(this);
    selection = std::make_unique<CropSelection>(this);
    panels = std::make_unique<CropPanels>(this);
    monitors = std::make_unique<MonitorPanes>(this, recording->screenGrabber(), selection->dimColor());
    connectSelection();
    connectPanels();
    connectRecording();
    connectMonitors();
    connectCountdown();
}

CropCtrl::~CropCtrl()
{
    // The overlay goes with the program: a recording still running, or
    // still being finished, is completed while the rest is whole.
    recording.reset();
}

void CropCtrl::connectSelection()
{
    selection->setPanelOnArea(panels->startPanel());
    selection->setRecordedSizeRule([this](const QRect &area) { return recordedSizeOf(area); });
    connect(selection.get(), &CropSelection::editingStarted, panels.get(), &CropPanels::hideStartPanel);
    connect(selection.get(), &CropSelection::areaChosen, this,
            [this] { panels->showStartPanel(selection->area(), selectionMonitor()); });
}

void CropCtrl::connectPanels()
{
    CropPanels *p = panels.get();
    connect(p, &CropPanels::recordClicked, this, &CropCtrl::record);
    connect(p, &CropPanels::recordWithoutSoundChosen, this, &CropCtrl::recordWithoutSound);
    connect(p, &CropPanels::recordWithSoundChosen, this, &CropCtrl::recordWithSound);
    connect(p, &CropPanels::clearChosen, this, &CropCtrl::clearAndShowLabel);
    connect(p, &CropPanels::closeAsked, this, &QWidget::close);
    connect(p, &CropPanels::stopClicked, this, &CropCtrl::stopRecord);
    connect(p, &CropPanels::pauseClicked, this, &CropCtrl::togglePause);
    connect(p, &CropPanels::saveClicked, this, &CropCtrl::save);
    connect(p, &CropPanels::uploadClicked, this, &CropCtrl::upload);
    connect(p, &CropPanels::shareClicked, this, &CropCtrl::shareTo);
    connect(p, &CropPanels::closeFinishedClicked, this, &CropCtrl::closeRecordFinishedPanel);
    connect(p, &CropPanels::trimClicked, this, &CropCtrl::openTrim);
}

void CropCtrl::connectRecording()
{
    RecordingController *r = recording.get();
    connect(r, &RecordingController::clockChanged, this, &CropCtrl::onRecordTimeChanged);
    connect(r, &RecordingController::stopped, this, &CropCtrl::onRecordingStopped);
    connect(r, &RecordingController::pausedChanged, panels.get(), &CropPanels::setPaused);
    connect(r, &RecordingController::fileCompleted, this,
            [this] { panels->setFinishing(false, selection->area(), selectionMonitor()); });
    connect(r, &RecordingController::closeRequested, this, &CropCtrl::closeFinished);
    connect(r, &RecordingController::failed, this, &CropCtrl::onRecordingFailed);
    connect(r, &RecordingController::warned, this, [](const QString &title, const QString &message) {
        QMessageBox::warning(nullptr, title, message, QMessageBox::Ok);
    });
}

void CropCtrl::connectMonitors()
{
    MonitorPanes *m = monitors.get();
    connect(m, &MonitorPanes::monitorChosen, this, [this](const QPixmap &picture) {
        clear();
        selection->setScreenshot(picture);
    });
    connect(m, &MonitorPanes::failed, this, &CropCtrl::onPortalFailed);
    connect(m, &MonitorPanes::sharingEnded, recording.get(), &RecordingController::noteSourceEnded);
    connect(m, &MonitorPanes::escaped, this, &QWidget::close);
}

void CropCtrl::connectCountdown()
{
    connect(countdown.get(), &Countdown::changed, this, qOverload<>(&QWidget::update));
    connect(countdown.get(), &Countdown::finished, this, [this] {
        update();
        beginRecording(countdownWithSound);
        // Refused, and told why: the area stays on offer.
        if (cropState() != CropRecording)
            panels->showStartPanel(selection->area(), selectionMonitor());
    });
}

int CropCtrl::countdownSecondsLeft() const { return countdown->isRunning() ? countdown->secondsLeft() : 0; }

int CropCtrl::recordWidth() const { return recording->recordedSize().width(); }

int CropCtrl::recordHeight() const { return recording->recordedSize().height(); }

CropState CropCtrl::cropState() const { return selection->state(); }

QRect CropCtrl::selectionRect() const { return selection->rawSelection(); }

QString CropCtrl::recordingFilePath() const { return recording->filePath(); }

void CropCtrl::retranslate()
{
    panels->retranslate();
    selection->retranslate();
}

void CropCtrl::show()
{
    retranslate();
    clear();
    if (usesPortal()) {
        // An X11 grab under a Wayland compositor sees only black.
        monitors->open();
        return;
    }
    repaint();
    selection->showHintAtCursor();
    selection->setScreenshot(grabScreenshot());
    offerLastArea();
    QWidget::show();
}

void CropCtrl::offerLastArea()
{
    const LastArea::Remembered last = LastArea::read();
    if (!LastArea::offered(last, LastArea::currentScreens()))
        return;
    selection->offer(last.area);
    panels->showStartPanel(last.area, selectionMonitor());
}

QPixmap CropCtrl::grabScreenshot()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return QPixmap();
    const QRect desktop = primary->virtualGeometry();
    QPixmap shot(desktop.size());
    shot.fill(Qt::black);
    bool grabbed = false;
    {
        QPainter painter(&shot);
        const QList<QScreen *> screens = primary->virtualSiblings();
        for (QScreen *screen : screens) {
            const QPixmap part = screen->grabWindow(0);
            if (part.isNull())
                continue;
            const QRect target(screen->geometry().topLeft() - desktop.topLeft(), screen->geometry().size());
            painter.drawPixmap(target, part);
            grabbed = true;
        }
    }
    // Nothing grabbed: no background rather than a black one pretending to be
    // the desktop.
    return grabbed ? shot : QPixmap();
}

void CropCtrl::clear()
{
    countdown->cancel();
    selection->clear();
    panels->hideStartPanel();
}

void CropCtrl::clearAndShowLabel()
{
    clear();
    selection->showHintAtCursor();
}

void CropCtrl::showContextMenu(const QPoint &pos)
{
    if (countdown->isRunning())
        return;
    selection->hideHint();
    update();
    panels->execContextMenu(mapToGlobal(pos), selection->hasArea());
}

void CropCtrl::closeEvent(QCloseEvent *event)
{
    // The sharing ends with the overlay, unless a recording still needs it.
    countdown->cancel();
    if (cropState() != CropRecording)
        monitors->close();
    clear();
    repaint();
    emit closed();
    event->accept();
}

void CropCtrl::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    QWidget::keyPressEvent(event);
    if (countdown->isRunning()) {
        if (event->key() == Qt::Key_Escape)
            cancelCountdown();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        close();
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cropState() == CropSelected)
        record();
    else if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier && panels->readersEnabled())
        save();
}

void CropCtrl::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (countdown->isRunning())
        return;
    if (event->button() == Qt::LeftButton)
        selection->press(event);
    QWidget::mousePressEvent(event);
}

void CropCtrl::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (countdown->isRunning())
        return;
    selection->move(event);
}

void CropCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (!countdown->isRunning())
        selection->release();
}

void CropCtrl::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    selection->paint(painter);
    if (countdown->isRunning())
        paintCountdown(painter);
}

void CropCtrl::paintCountdown(QPainter &painter) const
{
    const QRect area = selection->area();
    const int pixels =
        std::clamp(int(std::min(area.width(), area.height()) * countdownShare), countdownMinPixels, countdownMaxPixels);
    QFont font(PanelStyle::fontFamily());
    font.setPixelSize(pixels);
    font.setBold(true);
    QPainterPath digit;
    digit.addText(0, 0, font, QString::number(countdown->secondsLeft()));
    digit.translate(QPointF(area.center()) - digit.boundingRect().center());
    // White with a dark outline: readable on any picture under it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, std::max(2, pixels / 30)));
    painter.setBrush(Qt::white);
    painter.drawPath(digit);
}

QRect CropCtrl::selectionMonitor() const
{
    if (usesPortal())
        return rect();
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry().translated(-frameGeometry().topLeft()));
    return CropGeometry::monitorOf(selection->area(), screens, rect());
}

QSize CropCtrl::recordedSizeOf(const QRect &area) const
{
    return usesPortal() ? monitors->recordedSize(area) : CropGeometry::captureArea(area, devicePixelRatioF()).size();
}

// --- recording ---

void CropCtrl::startRecord(bool withSound)
{
    if (countdown->isRunning())
        return;
    // Read for each recording, so a change in the settings window applies
    // to the next one.
    const int seconds = CountdownSetting::read();
    if (seconds > 0) {
        beginCountdown(withSound, seconds);
        return;
    }
    beginRecording(withSound);
}

void CropCtrl::beginCountdown(bool withSound, int seconds)
{
    countdownWithSound = withSound;
    panels->hideStartPanel();
    selection->hideHint();
    countdown->start(seconds);
}

void CropCtrl::cancelCountdown()
{
    countdown->cancel();
    update();
    panels->showStartPanel(selection->area(), selectionMonitor());
}

void CropCtrl::beginRecording(bool withSound)
{
    const QRect area = selection->area();
    QRect captured;
    QSize videoSize;
    if (!engineArea(area, &captured, &videoSize)) {
        QMessageBox::critical(this, tr("Error"), tr("The area is on no shared screen."), QMessageBox::Ok);
        return;
    }
    // A refusal has been told through failed().
    if (!recording->start(withSound, captured, videoSize))
        return;
    recordRect = usesPortal() ? captured.translated(-monitors->overlayOrigin()) : area;
    // Through the portal the overlay covers one monitor at a time, and its
    // coordinates are that monitor's: not an area to offer on the desktop.
    if (!usesPortal())
        LastArea::store({area, LastArea::currentScreens()});
    selection->setState(CropRecording);
    leaveTheScreen();
}

bool CropCtrl::engineArea(const QRect &area, QRect *captured, QSize *videoSize)
{
    // The X server counts device pixels; the overlay counts logical ones.
    *captured = CropGeometry::captureArea(area, devicePixelRatioF());
    *videoSize = captured->size();
    if (!usesPortal())
        return true;
    *captured = area.translated(monitors->overlayOrigin());
    return monitors->prepareRecording(captured, videoSize);
}

void CropCtrl::leaveTheScreen()
{
    // The engine starts a moment later, once the overlay is off the screen.
    hide();
    monitors->hidePanes();
    // A compositor may still deliver pictures it drew with the overlay on
    // the screen; the recording starts with one drawn after it left.
    if (usesPortal())
        monitors->discardPicturesWithOverlay();
    showRecordFrame();
    if (showsRecordPanel())
        panels->showRecordPanel(selection->area(), selectionMonitor());
}

void CropCtrl::showRecordFrame()
{
    // A Wayland desktop places windows itself: the frame would land
    // wherever it puts it, maybe on the area. (A see-through full-screen
    // window to carry it is no way out: desktops show nothing beneath a
    // full-screen window that is not opaque.)
    if (usesPortal())
        return;
    // The frame's lines lie just outside the area. Without a compositing
    // manager a translucent window is not see-through, so the window is cut
    // to its border: the recorded pixels stay the desktop's own.
    const QRect frame(QPoint(recordRect.left() - 2, recordRect.top() - 2),
                      QPoint(recordRect.right() + 1, recordRect.bottom() + 1));
    recordFrame.setGeometry(frame);
    recordFrame.setMask(QRegion(0, 0, frame.width(), frame.height())
                        - QRegion(2, 2, recordRect.width(), recordRect.height()));
    recordFrame.show();
}

bool CropCtrl::showsRecordPanel() const
{
    // The desktop's own sharing indicator stops the recording there, and
    // the toggle key does anywhere.
    return !(usesPortal() && SharingIndicator::shownByThisDesktop());
}

void CropCtrl::record() { startRecord(panels->soundChecked()); }

void CropCtrl::recordWithoutSound() { startRecord(false); }

void CropCtrl::recordWithSound() { startRecord(true); }

void CropCtrl::timerTimeout() { recording->tick(); }

void CropCtrl::recordTimeout() { panels->toggleStopIcon(); }

void CropCtrl::onRecordTimeChanged(const QString &time) { panels->setClock(time); }

void CropCtrl::stopRecord() { recording->stop(); }

void CropCtrl::togglePause() { recording->togglePause(); }

void CropCtrl::onRecordingStopped(bool readersEnabled)
{
    selection->setState(CropFinished);
    monitors->close();
    panels->hideRecordPanel();
    panels->showFinished(!readersEnabled, selection->area(), selectionMonitor());
}

void CropCtrl::onEncoderError(Encoder::Error error)
{
    Q_UNUSED(error);
    recording->onEncoderError();
}

void CropCtrl::onAudioGrabberError(AbstractGrabber::Error error)
{
    Q_UNUSED(error);
    recording->onAudioGrabberError();
}

void CropCtrl::onRecordingFailed(const QString &title, const QString &message)
{
    QMessageBox::critical(this, title, message, QMessageBox::Ok);
}

void CropCtrl::onPortalFailed(const QString &message)
{
    if (cropState() == CropRecording)
        return; // the recording's own error says it
    QMessageBox::warning(nullptr, tr("Screen recording"), message, QMessageBox::Ok);
    emit closed();
}

// --- the ways out of a finished recording; each closes the overlay ---

QString CropCtrl::askSaveFileName(const QString &caption, const QString &defaultName)
{
    return QFileDialog::getSaveFileName(this, caption, defaultName);
}

void CropCtrl::closeFinished()
{
    closeTrim();
    recording->close();
    selection->setState(CropIdle);
    recordFrame.hide();
    panels->hideFinished();
    close();
}

void CropCtrl::save()
{
    setCursor(Qt::ArrowCursor);
    const QString defaultName = VideosFolder::forSaving() + QLatin1Char('/')
        + QStringLiteral("record-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("hh.mm.ss[dd.MM.yyyy]")))
        + QLatin1Char('.') + videoExtension;
    const QString fileName = askSaveFileName(tr("Save"), defaultName);
    if (fileName.isEmpty())
        return;
    if (!recording->saveTo(fileName)) {
        // The recording and the finished panels stay: the user can save
        // elsewhere or upload it instead.
        QMessageBox::critical(this, tr("Error"), QStringLiteral("%1: \"%2\"").arg(tr("Can not save file"), fileName),
                              QMessageBox::Ok);
        return;
    }
    closeFinished();
}

void CropCtrl::upload()
{
    setCursor(Qt::ArrowCursor);
    const QString file = recording->handOver();
    if (file.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Upload error"), QStringLiteral("Can not open file"),
                              QMessageBox::Ok);
        return;
    }
    emit uploadRecording(file);
    closeFinished();
}

void CropCtrl::share() { setCursor(Qt::ArrowCursor); }

void CropCtrl::shareTo(ShareTarget target)
{
    setCursor(Qt::ArrowCursor);
    const QString file = recording->handOver();
    if (file.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Share error"), QStringLiteral("Can not open file"),
                              QMessageBox::Ok);
        return;
    }
    // The one place the target becomes the signal's number.
    emit uploadRecordingAndShare(file, int(target));
    closeFinished();
}

void CropCtrl::closeRecordFinishedPanel() { closeFinished(); }

// --- trimming the finished recording ---

void CropCtrl::openTrim()
{
    if (!panels->readersEnabled())
        return;
    if (!trimWindow) {
        trimWindow = std::make_unique<TrimWindow>();
        trimWindow->setObjectName(QStringLiteral("TrimWindow"));
        trimWindow->installEventFilter(this);
    }
    // The window says itself what failed; the recording stays as it was.
    panels->setTrimming(true);
    trimWindow->open(recording->filePath());
    trimWindow->show();
    trimWindow->raise();
    trimWindow->activateWindow();
}

void CropCtrl::closeTrim()
{
    // A trim still running is cancelled and waited for: the recording
    // stays whole, as it was.
    trimWindow.reset();
    panels->setTrimming(false);
}

bool CropCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (!trimWindow || watched != trimWindow.get())
        return QWidget::eventFilter(watched, event);
    // Closed mid-trim, the window would hand the file back to the readers
    // while it is being replaced; Cancel stops the trim first.
    if (event->type() == QEvent::Close && trimWindow->isTrimming()) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Hide)
        panels->setTrimming(false);
    return QWidget::eventFilter(watched, event);
}
