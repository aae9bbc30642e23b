#pragma once

#include "AbstractGrabber.h"
#include "CaptureBackend.h"
#include "CropGeometry.h"
#include "Encoder.h"
#include "RecordRect.h"
#include "RecordingFlow.h"

#include <QByteArray>
#include <QColor>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class AudioGrabber;
class MonitorPane;
class PushButtonWithTooltip;
class QAction;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class Recorder;
class ScreenGrabber;
namespace media {
class PortalScreen;
}

// The full-screen capture overlay: freezes the desktop, lets the user draw,
// move and resize the area to record, then drives the recording of that area
// and the actions on the finished file (save, upload, share, close).
//
// Its implementation is spread by concern:
//   CropCtrl.cpp           overlay, selection, painting, mouse and keys
//   CropCtrlPanels.cpp     the four panels, the context menu, retranslation
//   CropCtrlRecording.cpp  the media engine set-up, start and stop, errors
//   CropCtrlActions.cpp    save, upload, share, close of a finished recording
//   CropCtrlPortal.cpp     the screens through the desktop portal (Wayland)
class CropCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CropCtrl(QWidget *parent = nullptr);
    ~CropCtrl() override;

    // Size of the area last recorded; read by the tray controller for the
    // upload address. Valid until the next recording starts.
    int recordWidth = 0;
    int recordHeight = 0;

    CropState cropState() const { return state; }
    // The raw area as drawn; readers normalize it.
    QRect selectionRect() const { return selection; }
    // Where the current recording is written; empty before the first one.
    QString recordingFilePath() const { return tempFilePath; }

signals:
    void closed();
    // The recording's file, moved aside for the receiver, which removes it
    // once it is no longer needed.
    void uploadRecording(const QString &filePath);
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

    // The frozen desktop: every screen's grabWindow(0) painted into one
    // pixmap of the virtual geometry. Tests replace it with a known picture.
    virtual QPixmap grabScreenshot();
    // Asks for the name to save the recording under; empty when cancelled.
    // The dialog confirms replacing an existing file itself.
    virtual QString askSaveFileName(const QString &caption, const QString &defaultName);

private:
    // CropCtrl.cpp
    QPoint eventPos(const QMouseEvent *event) const;
    void updateHandles();
    // Schedules a repaint of what a change of the selection from `before`
    // to the current one touches.
    void updateChangedArea(const QRect &before);
    void updateCursorShape();
    void updateSizeLabel();
    void placeSizeLabel();
    void showHintAtCursor();
    void paintSelection(QPainter &painter);

    // CropCtrlPanels.cpp
    // Pixel size of an embedded image, read from its header; 0x0 if missing.
    static QSize imageSize(const QString &path);
    void buildHintAndSizeLabels();
    void buildContextMenu();
    void buildStartPanel();
    void buildRecordPanel();
    void buildFinishedPanel();
    void buildSocialPanel();
    QWidget *makeInnerPanel(QWidget *outer, const QString &objectName, const QString &style);
    PushButtonWithTooltip *makeImageButton(QWidget *parent, const QString &objectName, const QString &image,
                                           const QString &hoverImage, const QSize &size);
    QFrame *makeSeparator(QWidget *parent, const QString &style);
    void retranslate();
    void placeUnderArea(QWidget *panel);
    void placeSocialPanel();
    QRect selectionMonitor() const;

    // CropCtrlRecording.cpp
    void configureRecorder();
    // The grabbers and the encoder set for the area and file of this recording.
    void pointEngineAt(bool withSound, const QRect &captured, const QSize &videoSize);
    // Hides the overlay, starts the engine once it is off the screen and
    // shows the frame, the clock and the stop button.
    void leaveTheScreenAndRecord();
    // The dashed frame just outside the area, where it can be placed.
    void showRecordFrame();
    // Whether the clock and stop panel shows while recording: not where the
    // desktop places it as it likes and offers its own stop.
    bool showsRecordPanel() const;
    // The engine's news that the last file is complete (queued from its
    // thread).
    void onRecordingFinished();
    // While the file is being completed the finished panel says so and
    // offers nothing that reads it: only closing.
    void showFinishing(bool finishing);
    // Stops the engine and takes the panels down as the flow says.
    void endRecording();

    // CropCtrlPortal.cpp
    bool usesPortal() const { return captureBackend == media::CaptureBackend::Portal; }
    // Asks the portal for the screens; the overlay shows once their first
    // pictures are there, or a message says why it cannot.
    void openThroughPortal();
    void onPortalReady();
    void onPortalFailed(const QString &message);
    // A monitor's first picture, to be drawn over its logical size.
    QPixmap monitorPicture(int index) const;
    // The monitor the overlay opens on: the primary screen's.
    int firstMonitor() const;
    // The overlay covers one monitor; each other one gets a pane that moves
    // the overlay there when pressed.
    void buildMonitorPanes();
    void showOnMonitor(int index);
    void hideMonitorPanes();
    // Pictures the streams hold or still deliver may show the overlay that
    // was just hidden: recordings wait for newer ones.
    void discardPicturesWithOverlay();
    // Keeps the area (global logical coordinates) on one monitor and points
    // the grabber at its stream; `videoSize` is the area in the stream's
    // pixels. False: no monitor.
    bool preparePortalRecording(QRect *area, QSize *videoSize);
    // The size `area` (the overlay's coordinates) records at: the monitor's
    // picture has its own pixels, which at a fractional scale are not Qt's
    // device pixels.
    QSize portalRecordedSize(const QRect &area) const;
    void closePortal();

    // CropCtrlActions.cpp
    void closeFinished();
    bool copyRecordingTo(const QString &fileName) const;
    QString handOverRecording() const;

    // --- media engine (children of this object) ---
    ScreenGrabber *screenGrabber = nullptr;
    AudioGrabber *audioGrabber = nullptr;
    Recorder *recorder = nullptr;

    // --- selection ---
    CropState state = CropIdle;
    QRect selection;
    QPoint pressPos;
    QPoint cursorPos;
    QPoint moveOrigin;
    QPoint moveLimit;
    HandleRects handleRects;
    CropHandle activeHandle = HandleTopLeft;
    QRect resizeStartRect;
    QPixmap screenshot;
    QColor dimColor {0, 0, 0, 127};
    double frameWidth = CropGeometry::frameWidth;
    QString darkPanelStyle;
    QString lightPanelStyle;
    QLabel *hintLabel = nullptr;
    QLabel *sizeLabel = nullptr;

    // --- panels and menu ---
    QMenu contextMenu;
    QAction *recordAction = nullptr;
    QAction *recordWithSoundAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *closeAction = nullptr;
    QWidget *startPanel = nullptr; // child of the overlay
    PushButtonWithTooltip *recordButton = nullptr;
    QCheckBox *soundCheckBox = nullptr;
    PushButtonWithTooltip *closeButton = nullptr;
    // The other three are top-level: the overlay is hidden while they show.
    std::unique_ptr<QWidget> recordPanel;
    QWidget *recordPanelInner = nullptr;
    QLabel *timeLabel = nullptr;
    PushButtonWithTooltip *stopRecordButton = nullptr;
    std::unique_ptr<QWidget> finishedPanel;
    QWidget *finishedPanelInner = nullptr;
    QLabel *finishingLabel = nullptr;
    PushButtonWithTooltip *saveButton = nullptr;
    PushButtonWithTooltip *uploadButton = nullptr;
    PushButtonWithTooltip *shareButton = nullptr;
    PushButtonWithTooltip *closeFinishPanelButton = nullptr;
    std::unique_ptr<QWidget> socialPanel;
    QWidget *socialPanelInner = nullptr;
    PushButtonWithTooltip *facebookButton = nullptr;
    PushButtonWithTooltip *twitterButton = nullptr;
    PushButtonWithTooltip *googleButton = nullptr;

    // --- where the pictures come from ---
    media::CaptureBackend captureBackend = media::CaptureBackend::X11;
    media::PortalScreen *portalScreen = nullptr; // while the portal shares the screens
    std::vector<std::unique_ptr<MonitorPane>> monitorPanes; // one per monitor, null for the overlay's
    int activeMonitor = -1;
    // Global logical position of the overlay's top left: its coordinates
    // plus this are the desktop's.
    QPoint overlayOrigin;
    bool sharingEnded = false; // the desktop ended it mid-recording

    // --- recording ---
    RecordingFlow recordingFlow;
    QRect recordRect;
    QString tempFilePath;
    RecordRect recordFrame;
    QTimer elapsedTimer;
    QTimer blinkTimer;
    // Starts the engine shortly after the overlay was hidden.
    QTimer recordStartDelay;
    int elapsedSeconds = 0;
    bool blinkOn = false;

    // --- finished actions ---
    QString videoExtension = QStringLiteral("mp4");
};
