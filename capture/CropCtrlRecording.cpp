// Recording: the engine is configured once per overlay; a recording runs
// between startRecord() and stopRecord(), with only the dashed frame and the
// record panel on screen.
#include "CropCtrl.h"

#include "AudioFormatSetting.h"
#include "AudioGrabber.h"
#include "PrivateFolder.h"
#include "RecordingPreset.h"
#include "PushButtonWithTooltip.h"
#include "Recorder.h"
#include "ScreenGrabber.h"
#include "SharingIndicator.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QRegion>
#include <QTime>

namespace {
const QString clockFormat = QStringLiteral("hh:mm:ss");
const QString recordingFileName = QStringLiteral("readyOrNot.mp4");
// Long enough for the hidden overlay to leave the screen and the windows
// under it to repaint; short enough to go unnoticed.
const int recordStartDelayMs = 100;
} // namespace

void CropCtrl::configureRecorder()
{
    Encoder *encoder = recorder->encoder();
    connect(encoder, &Encoder::error, this, &CropCtrl::onEncoderError);
    connect(audioGrabber, &AbstractGrabber::error, this, &CropCtrl::onAudioGrabberError);

    RecordingPreset::configure(recorder, screenGrabber, audioGrabber);

    recordStartDelay.setSingleShot(true);
    recordStartDelay.setInterval(recordStartDelayMs);
    connect(&recordStartDelay, &QTimer::timeout, recorder, &Recorder::start);
    connect(recorder, &Recorder::finished, this, &CropCtrl::onRecordingFinished);
}

void CropCtrl::startRecord(bool withSound)
{
    // The recording must never land in a shared folder where another user
    // could read it or pre-plant a link under its name.
    const QString folder = PrivateFolder::recordingFolder();
    QString folderError;
    if (!PrivateFolder::ensure(folder, &folderError)) {
        QMessageBox::critical(this, tr("Error"), folderError, QMessageBox::Ok);
        return;
    }

    recordRect = selection.normalized();
    // The X server counts device pixels; the overlay counts logical ones.
    QRect captured = CropGeometry::captureArea(recordRect, devicePixelRatioF());
    QSize videoSize = captured.size();
    if (usesPortal()) {
        captured = recordRect.translated(overlayOrigin);
        if (!preparePortalRecording(&captured, &videoSize)) {
            QMessageBox::critical(this, tr("Error"), tr("The area is on no shared screen."), QMessageBox::Ok);
            return;
        }
        recordRect = captured.translated(-overlayOrigin);
    }
    state = CropRecording;
    recordingFlow.handle(RecordingFlow::Event::Start);
    recordWidth = videoSize.width();
    recordHeight = videoSize.height();
    tempFilePath = folder + QLatin1Char('/') + recordingFileName;
    pointEngineAt(withSound, captured, videoSize);
    leaveTheScreenAndRecord();
}

void CropCtrl::pointEngineAt(bool withSound, const QRect &captured, const QSize &videoSize)
{
    // The setting is read for each recording, so a change applies to the
    // next one without a restart.
    RecordingPreset::setAudioCodec(recorder, audioGrabber, AudioFormatSetting::read());
    recorder->setImageGrabber(screenGrabber);
    if (withSound)
        recorder->setAudioGrabber(audioGrabber);

    Encoder *encoder = recorder->encoder();
    encoder->setFilePath(tempFilePath);
    screenGrabber->setCaptureRect(captured);
    encoder->setVideoSize(videoSize);
    encoder->setEncodingMode(withSound ? Encoder::VideoAudioMode : Encoder::VideoMode);
}

void CropCtrl::leaveTheScreenAndRecord()
{
    // The overlay must be gone from the screen before the first frame is
    // grabbed, or that frame shows the selection frame, the handles and
    // stale overlay pixels. Hiding only queues a request to the X server,
    // and the windows underneath repaint when they get to it; the engine
    // starts once the event loop has flushed the request and given them a
    // moment.
    hide();
    hideMonitorPanes();
    // A compositor may still deliver pictures it drew with the overlay on
    // the screen; the recording starts with one drawn after it left.
    if (usesPortal())
        discardPicturesWithOverlay();
    recordStartDelay.start();

    showRecordFrame();
    timeLabel->setText(QStringLiteral("00:00:00"));
    if (showsRecordPanel()) {
        recordPanel->show();
        placeUnderArea(recordPanel.get());
    }

    blinkTimer.start(500);
    elapsedSeconds = 0;
    elapsedTimer.start(1000);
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

void CropCtrl::record() { startRecord(soundCheckBox->isChecked()); }

void CropCtrl::recordWithoutSound() { startRecord(false); }

void CropCtrl::recordWithSound() { startRecord(true); }

void CropCtrl::timerTimeout()
{
    ++elapsedSeconds;
    // Time of day that many seconds after midnight: wraps after 24 hours.
    timeLabel->setText(QTime(0, 0).addSecs(elapsedSeconds).toString(clockFormat));
}

void CropCtrl::recordTimeout()
{
    stopRecordButton->setIcon(QIcon(blinkOn ? QStringLiteral(":/Resources/Buttons/record.png")
                                            : QStringLiteral(":/Resources/Buttons/record_grey.png")));
    blinkOn = !blinkOn;
}

void CropCtrl::onRecordTimeChanged(const QString &time) { timeLabel->setText(time); }

void CropCtrl::stopRecord()
{
    if (recordingFlow.phase() != RecordingFlow::Phase::Recording)
        return;
    endRecording();
}

void CropCtrl::endRecording()
{
    state = CropFinished;
    blinkTimer.stop();
    elapsedTimer.stop();
    // Stopped before the engine even started: start it so that the stop
    // below still leaves a complete (short) file behind, not an older one.
    if (recordStartDelay.isActive()) {
        recordStartDelay.stop();
        recorder->start();
    }
    // Returns at once: the engine completes the file on its own thread,
    // however long that takes, and says so through finished().
    recorder->stop();
    closePortal();
    recordPanel->hide();
    const RecordingFlow::Step step = recordingFlow.handle(RecordingFlow::Event::Stop, !recorder->isFinishing());
    showFinishing(!step.readersEnabled);
    finishedPanel->show();
    socialPanel->show();
}

void CropCtrl::onRecordingFinished()
{
    // After the overlay was closed meanwhile there is no panel to update:
    // the next stop sets it up again.
    if (!recordingFlow.handle(RecordingFlow::Event::FileComplete).ignored)
        showFinishing(false);
}

void CropCtrl::showFinishing(bool finishing)
{
    finishingLabel->setVisible(finishing);
    const std::initializer_list<QWidget *> readers {saveButton,     uploadButton,  shareButton,
                                                    facebookButton, twitterButton, googleButton};
    for (QWidget *button : readers)
        button->setEnabled(!finishing);
    // The label changes the panel's width: laid out now (the social panel
    // is placed by where the share button lands) and placed by its new size.
    finishedPanelInner->layout()->activate();
    finishedPanelInner->adjustSize();
    finishedPanel->adjustSize();
    placeUnderArea(finishedPanel.get());
    placeSocialPanel();
}

void CropCtrl::onEncoderError(Encoder::Error error)
{
    Q_UNUSED(error);
    stopRecord();
    // The recording could not be finished as an ordinary MP4 but plays as
    // it is, or the desktop ended the screen sharing and what was recorded
    // until then is complete: the finished panels stay, so it can still be
    // saved or uploaded instead of being overwritten by the next recording.
    const bool kept = recorder->fileKept() || sharingEnded;
    if (recordingFlow.handle(RecordingFlow::Event::EncoderFailed, kept).closeOverlay)
        closeFinished();
    // Read after the stop, which may have more to say.
    QMessageBox::critical(this, QStringLiteral("Encoder error"), recorder->encoder()->errorString(), QMessageBox::Ok);
}

void CropCtrl::onAudioGrabberError(AbstractGrabber::Error error)
{
    Q_UNUSED(error);
    const QString message = audioGrabber->errorString();
    stopRecord();
    if (recordingFlow.handle(RecordingFlow::Event::SoundFailed).closeOverlay)
        closeFinished();
    QMessageBox::critical(this, QStringLiteral("Audio capture error"), message, QMessageBox::Ok);
}
