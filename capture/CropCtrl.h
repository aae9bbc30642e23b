#pragma once

#include "AbstractGrabber.h"
#include "CaptureBackend.h"
#include "CropGeometry.h"
#include "Encoder.h"
#include "RecordRect.h"
#include "ShareTarget.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class Countdown;
class CropPanels;
class CropSelection;
class MonitorPanes;
class RecordingController;
class TrimWindow;

// The full-screen capture overlay: freezes the desktop, lets the user draw,
// move and resize the area to record, then drives the recording of that area
// and the actions on the finished file (save, upload, share, close).
//
// A facade over the parts that do the work, each its own class:
//   CropSelection        the area drawn on the dimmed screenshot
//   CropPanels           the four panels and the context menu
//   RecordingController  the engine, the recording's phases, file and clock
//   MonitorPanes         the screens through the desktop portal (Wayland)
// The overlay wires them together and owns what only a widget can do: its
// own window, the frame around the recorded area and the message boxes.
class CropCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CropCtrl(QWidget *parent = nullptr);
    ~CropCtrl() override;

    // Size of the area last recorded; read by the tray controller for the
    // upload address. Valid until the next recording starts.
    int recordWidth() const;
    int recordHeight() const;

    CropState cropState() const;
    // Pauses the running recording, or resumes the paused one. Not a slot:
    // the meta-object's methods are the tray controller's interface.
    void togglePause();
    // The raw area as drawn; readers normalize it.
    QRect selectionRect() const;
    // Where the current recording is written; empty before the first one.
    QString recordingFilePath() const;
    // The digit the countdown before a recording shows; 0 when none runs.
    int countdownSecondsLeft() const;

signals:
    void closed();
    // The recording's file, moved aside for the receiver, which removes it
    // once it is no longer needed.
    void uploadRecording(const QString &filePath);
    // `socialNetowrk` is a ShareTarget's number.
    void uploadRecordingAndShare(const QString &filePath, int socialNetowrk);

public slots:
    void startRecord(bool withSound);
    void record();
    void recordWithoutSound();
    void recordWithSound();
    void recordTimeout();
    void timerTimeout();
    void stopRecord();
    void save();
    void upload();
    // The social buttons carry their target and reach shareTo(); without
    // one there is nowhere to share to.
    void share();
    void onRecordTimeChanged(const QString &time);
    void closeRecordFinishedPanel();
    void onEncoderError(Encoder::Error error);
    void onAudioGrabberError(AbstractGrabber::Error error);
    void clear();
    void clearAndShowLabel();
    // Hides QWidget::show(): every opening retranslates, starts from a clean
    // state and takes a fresh screenshot before the overlay appears.
    virtual void show();
    void showContextMenu(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The frozen desktop: every screen's grabWindow(0) painted into one
    // pixmap of the virtual geometry. Tests replace it with a known picture.
    virtual QPixmap grabScreenshot();
    // Asks for the name to save the recording under; empty when cancelled.
    // The dialog confirms replacing an existing file itself.
    virtual QString askSaveFileName(const QString &caption, const QString &defaultName);

private:
    void connectSelection();
    void connectPanels();
    void connectRecording();
    void connectMonitors();
    void connectCountdown();
    bool usesPortal() const { return captureBackend == media::CaptureBackend::Portal; }
    void retranslate();
    // On X11 one overlay spans every monitor of the screen, and a panel
    // placed by the overlay's edges alone could straddle two monitors or
    // land where no monitor shows it. On Wayland each overlay is its own
    // monitor.
    QRect selectionMonitor() const;
    // What will be recorded, not what is drawn: the two differ on a scaled
    // screen and by a column or row at an odd screen edge.
    QSize recordedSizeOf(const QRect &area) const;
    // After the countdown, if the settings ask for one.
    void beginRecording(bool withSound);
    void beginCountdown(bool withSound, int seconds);
    // Back to the area with its start panel; nothing is recorded.
    void cancelCountdown();
    // The digit in the middle of the area, on the overlay: the overlay is
    // off the screen before the recording's first picture.
    void paintCountdown(QPainter &painter) const;
    // The area of the last recording, drawn and ready, when the screens are
    // as they were.
    void offerLastArea();
    // The area in the engine's coordinates and the size it records at.
    // False: on no shared screen.
    bool engineArea(const QRect &area, QRect *captured, QSize *videoSize);
    // Hides the overlay and shows the frame and the clock and stop button.
    void leaveTheScreen();
    // The dashed frame just outside the area, where it can be placed.
    void showRecordFrame();
    // Whether the clock and stop panel shows while recording: not where the
    // desktop places it as it likes and offers its own stop.
    bool showsRecordPanel() const;
    void onRecordingStopped(bool readersEnabled);
    void onRecordingFailed(const QString &title, const QString &message);
    void onPortalFailed(const QString &message);
    void shareTo(ShareTarget target);
    void closeFinished();
    // The trim window on the finished recording; the panel's readers wait
    // until it closes.
    void openTrim();
    void closeTrim();

    media::CaptureBackend captureBackend = media::CaptureBackend::X11;
    // Children of the overlay (tests find the engine's objects through it).
    // Declared last, the recording goes first: completing its file at the
    // end still reaches the panels.
    std::unique_ptr<CropSelection> selection;
    std::unique_ptr<CropPanels> panels;
    std::unique_ptr<MonitorPanes> monitors;
    std::unique_ptr<TrimWindow> trimWindow;
    std::unique_ptr<Countdown> countdown;
    bool countdownWithSound = false;
    std::unique_ptr<RecordingController> recording;

    // The area being recorded, in the overlay's coordinates.
    QRect recordRect;
    RecordRect recordFrame;
    QString videoExtension = QStringLiteral("mp4");
};
