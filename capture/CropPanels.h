#pragma once

#include "ShareTarget.h"

#include <QMenu>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

class PushButtonWithTooltip;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QWidget;

// The overlay's four panels and its context menu: the start panel under a
// drawn area (a child of the overlay), and the record, finished and social
// panels, top-level windows because the overlay is hidden while they show.
// Builds them, translates their texts, places them by the area, enables
// what the recording allows, and turns their buttons into signals.
class CropPanels : public QObject
{
    Q_OBJECT
public:
    explicit CropPanels(QWidget *overlay);
    ~CropPanels() override;

    void retranslate();
    bool soundChecked() const;
    // Whether the finished panel's readers (save, upload, share) are on.
    bool readersEnabled() const;
    const QWidget *startPanel() const { return start; }

    // `area` is the normalized selection and `monitor` the monitor it is
    // on, both in the overlay's (which are the desktop's) coordinates.
    void showStartPanel(const QRect &area, const QRect &monitor);
    void hideStartPanel();
    void showRecordPanel(const QRect &area, const QRect &monitor);
    void hideRecordPanel();
    void setClock(const QString &time);
    // The record panel's pause button pauses, or, showing the record dot,
    // resumes the paused recording.
    void setPaused(bool paused);
    void toggleStopIcon();
    // While the file is being completed the finished panel says so and
    // offers nothing that reads it: only closing.
    void showFinished(bool finishing, const QRect &area, const QRect &monitor);
    void setFinishing(bool finishing, const QRect &area, const QRect &monitor);
    void hideFinished();
    // While the recording is being trimmed its file is not to be read: the
    // readers wait, closing still works.
    void setTrimming(bool trimming);
    // "Record" and "Clear" need an area; runs the menu modally.
    void execContextMenu(const QPoint &globalPos, bool hasArea);

signals:
    void recordClicked();
    void recordWithoutSoundChosen();
    void recordWithSoundChosen();
    void clearChosen();
    // The start panel's close button or the menu's "Close".
    void closeAsked();
    void stopClicked();
    void pauseClicked();
    void saveClicked();
    void uploadClicked();
    void shareClicked(ShareTarget target);
    void closeFinishedClicked();
    void trimClicked();

private:
    QAction *addMenuAction(const QString &objectName, void (CropPanels::*signal)());
    void buildContextMenu();
    void buildStartPanel(QWidget *overlay);
    void buildRecordPanel();
    void buildFinishedPanel();
    void addFinishedButtons(QWidget *inner);
    void buildSocialPanel();
    PushButtonWithTooltip *addShareButton(QWidget *inner, const QString &objectName, const QString &image,
                                          ShareTarget target);
    void retranslateTooltips();
    void fitTextWidths();
    void placeUnderArea(QWidget *panel, const QRect &area, const QRect &monitor);
    void placeSocialPanel(const QRect &monitor);
    void enableReaders();

    QMenu contextMenu;
    QAction *recordAction = nullptr;
    QAction *recordWithSoundAction = nullptr;
    QAction *clearAction = nullptr;
    QAction *closeAction = nullptr;

    QWidget *start = nullptr; // child of the overlay
    PushButtonWithTooltip *recordButton = nullptr;
    QCheckBox *soundCheckBox = nullptr;
    PushButtonWithTooltip *closeButton = nullptr;

    std::unique_ptr<QWidget> recordPanel;
    QWidget *recordPanelInner = nullptr;
    QLabel *timeLabel = nullptr;
    PushButtonWithTooltip *pauseRecordButton = nullptr;
    bool paused = false;
    PushButtonWithTooltip *stopRecordButton = nullptr;
    bool blinkOn = false;

    std::unique_ptr<QWidget> finishedPanel;
    QWidget *finishedPanelInner = nullptr;
    QLabel *finishingLabel = nullptr;
    PushButtonWithTooltip *saveButton = nullptr;
    PushButtonWithTooltip *uploadButton = nullptr;
    PushButtonWithTooltip *shareButton = nullptr;
    PushButtonWithTooltip *closeFinishPanelButton = nullptr;
    PushButtonWithTooltip *trimButton = nullptr;
    bool fileFinishing = false;
    bool trimOpen = false;

    std::unique_ptr<QWidget> socialPanel;
    QWidget *socialPanelInner = nullptr;
    PushButtonWithTooltip *facebookButton = nullptr;
    PushButtonWithTooltip *twitterButton = nullptr;
    PushButtonWithTooltip *googleButton = nullptr;
};
