/*
 * Builds the capture overlay's controls and turns their clicks into signals of this object. Four
 * parts are built: a context menu, a start panel that is a child of the overlay, and three
 * frameless top-level windows (record, finished, social). Each window wraps an inner styled widget
 * that holds one horizontal row. Every part starts hidden; texts, tooltips and the widths that
 * depend on them are set only by retranslate. Panels are placed through CropGeometry, and the
 * social panel is always placed from the finished panel's current geometry. The flags
 * fileFinishing and trimOpen together decide whether the buttons that read the file are enabled.
 */
#include "CropPanels.h"

#include "CropGeometry.h"
#include "FloatingWindow.h"
#include "PanelStyle.h"
#include "PushButtonWithTooltip.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>

namespace {
// Between the widgets of a panel and around them, in pixels.
const int panelSpacing = 5;
// Style sheet for white text, shared by labels, separators and the check box row.
const QString white = QStringLiteral("color:white;");
// Resource folder of the panel images; names such as "save" become ":/Resources/Buttons/save.png".
const QString buttonImages = QStringLiteral(":/Resources/Buttons/");
// The finished panel's image buttons, in pixels.
const QSize finishedButtonSize(26, 25);

// Created with the panel as parent, so it becomes that panel's layout, with 5 pixels between
// widgets and on every side.
QHBoxLayout *makePanelLayout(QWidget *panel)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setSpacing(panelSpacing);
    layout->setContentsMargins(panelSpacing, panelSpacing, panelSpacing, panelSpacing);
    return layout;
}

// Has no parent, so it is its own top-level window that stays on top; the translucent background
// leaves only the inner panel's styled box visible.
QWidget *makeOuterWindow()
{
    auto *outer = new QWidget(nullptr, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    outer->setAttribute(Qt::WA_TranslucentBackground, true);
    FloatingWindow::setUp(outer);
    return outer;
}

// The widget inside a top-level panel that draws its box and holds its row.
QWidget *makeInnerPanel(QWidget *outer, const QString &objectName, const QString &style)
{
    auto *inner = new QWidget(outer);
    inner->setObjectName(objectName);
    // Equal minimum and maximum fix the inner box's height at PanelStyle::panelHeight, whatever
    // its row holds.
    inner->setMinimumHeight(PanelStyle::panelHeight);
    inner->setMaximumHeight(PanelStyle::panelHeight);
    inner->setStyleSheet(PanelStyle::forObject(objectName, style));
    return inner;
}

// An image button; an invalid `size` fits it to the image.
PushButtonWithTooltip *makeImageButton(QWidget *parent, const QString &objectName, const QString &image,
                                       const QString &hoverImage, const QSize &size)
{
    auto *button = new PushButtonWithTooltip(parent);
    button->setObjectName(objectName);
    button->setAttribute(Qt::WA_MouseTracking, true);
    // The selector names the object, so the image rule reaches only this button; the hover rule is
    // appended only when a hover image is given.
    QString style = QStringLiteral("QPushButton#%1 { border-image: url(%2); }").arg(objectName, image);
    if (!hoverImage.isEmpty())
        style += QStringLiteral(" QPushButton#%1:hover { border-image: url(%2); }").arg(objectName, hoverImage);
    button->setStyleSheet(style);
    // QSize() is invalid, so passing it sizes the button to its image; the finished buttons pass
    // 26x25 instead.
    button->setFixedSize(size.isValid() ? size : PanelStyle::imageSize(image));
    return button;
}

// A finished-panel button with its hover image.
PushButtonWithTooltip *makeFinishedButton(QWidget *parent, const QString &objectName, const QString &image)
{
    // For "trim" this gives trim.png and trim_hover.png in the buttons folder, at the fixed 26x25
    // size.
    return makeImageButton(parent, objectName, buttonImages + image + QStringLiteral(".png"),
                           buttonImages + image + QStringLiteral("_hover.png"), finishedButtonSize);
}

QFrame *makeSeparator(QWidget *parent, const QString &style)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain vertical line, 3 pixels wide and 26 high, that separates the widgets of a row.
    line->setFixedSize(3, 26);
    line->setStyleSheet(style);
    return line;
}

// The inner widget is sized first so that the outer window's adjustSize sees the inner widget's
// new size.
void fitToContents(QWidget *inner, QWidget *outer)
{
    inner->adjustSize();
    outer->adjustSize();
}
} // namespace

// The overlay becomes this object's parent, and the start panel is created as one of the overlay's
// children.
CropPanels::CropPanels(QWidget *overlay)
    : QObject(overlay)
{
    buildContextMenu();
    buildStartPanel(overlay);
    buildRecordPanel();
    buildFinishedPanel();
    buildSocialPanel();
}

CropPanels::~CropPanels() = default;

// The action is a child of the menu. Its triggered(bool) is connected to a signal that takes no
// arguments, so the checked flag is dropped.
QAction *CropPanels::addMenuAction(const QString &objectName, void (CropPanels::*signal)())
{
    auto *action = new QAction(&contextMenu);
    action->setObjectName(objectName);
    connect(action, &QAction::triggered, this, signal);
    contextMenu.addAction(action);
    return action;
}

void CropPanels::buildContextMenu()
{
    // Only object names are set here; retranslate fills in the texts.
    recordAction = addMenuAction(QStringLiteral("RecordAction"), &CropPanels::recordWithoutSoundChosen);
    recordWithSoundAction = addMenuAction(QStringLiteral("RecordWithSoundAction"), &CropPanels::recordWithSoundChosen);
    clearAction = addMenuAction(QStringLiteral("ClearAction"), &CropPanels::clearChosen);
    closeAction = addMenuAction(QStringLiteral("CloseAction"), &CropPanels::closeAsked);
}

void CropPanels::buildStartPanel(QWidget *overlay)
{
    // A child of the overlay rather than a window of its own, so it is positioned in overlay
    // coordinates. Mouse tracking gives it hover moves without a pressed button.
    start = new QWidget(overlay);
    start->setObjectName(QStringLiteral("StartRecordPanel"));
    start->setAttribute(Qt::WA_MouseTracking, true);
    start->setMinimumHeight(PanelStyle::panelHeight);
    start->setMaximumHeight(PanelStyle::panelHeight);
    start->setStyleSheet(PanelStyle::forObject(start->objectName(), PanelStyle::dark()));
    start->setFont(QFont(PanelStyle::fontFamily(), 11));
    QHBoxLayout *layout = makePanelLayout(start);

    // No hover image, and its size comes from record.png.
    recordButton =
        makeImageButton(start, QStringLiteral("RecordButton"), buttonImages + "record.png", QString(), QSize());
    connect(recordButton, &QPushButton::clicked, this, &CropPanels::recordClicked);
    layout->addWidget(recordButton);
    layout->addWidget(makeSeparator(start, white));

    soundCheckBox = new QCheckBox(start);
    soundCheckBox->setObjectName(QStringLiteral("SoundCheckBox"));
    soundCheckBox->setChecked(false);
    soundCheckBox->setFont(QFont(PanelStyle::fontFamily(), 11));
    // Draws the check box indicator as a 22x22 image that is swapped between the unchecked and
    // checked pictures.
    soundCheckBox->setStyleSheet(
        QStringLiteral("QCheckBox {\tcolor: white;\t}\t"
                       "QCheckBox::indicator {\twidth: 22px;\theight: 22px;\t}\t"
                       "QCheckBox::indicator:unchecked {\timage: url(:/Resources/Buttons/unchecked.png);\t}\t"
                       "QCheckBox::indicator:checked {\timage: url(:/Resources/Buttons/checked.png);\t}"));
    layout->addWidget(soundCheckBox);
    layout->addWidget(makeSeparator(start, white));

    closeButton = makeImageButton(start, QStringLiteral("CloseButton"), buttonImages + "close.png",
                                  buttonImages + "close_hover.png", QSize());
    connect(closeButton, &QPushButton::clicked, this, &CropPanels::closeAsked);
    layout->addWidget(closeButton);

    // The width is provisional: fitTextWidths sizes the panel again once the check box has its
    // text.
    start->adjustSize();
    start->hide();
}

void CropPanels::buildRecordPanel()
{
    recordPanel.reset(makeOuterWindow());
    recordPanelInner = makeInnerPanel(recordPanel.get(), QStringLiteral("RecordPanel"), PanelStyle::dark());
    QHBoxLayout *layout = makePanelLayout(recordPanelInner);

    timeLabel = new QLabel(recordPanelInner);
    timeLabel->setObjectName(QStringLiteral("TimeLabel"));
    timeLabel->setFont(QFont(PanelStyle::fontFamily(), 11));
    timeLabel->setStyleSheet(white);
    // Sized for the widest clock text, so the panel keeps its width while the time changes.
    timeLabel->setFixedWidth(timeLabel->fontMetrics().horizontalAdvance(QStringLiteral("99:99:99")));
    layout->addWidget(timeLabel);
    layout->addWidget(makeSeparator(recordPanelInner, white));

    pauseRecordButton = makeImageButton(recordPanelInner, QStringLiteral("PauseRecordButton"),
                                        buttonImages + "pause.png", QString(), QSize());
    connect(pauseRecordButton, &QPushButton::clicked, this, &CropPanels::pauseClicked);
    layout->addWidget(pauseRecordButton);
    layout->addWidget(makeSeparator(recordPanelInner, white));

    // Built by hand rather than as an image button. It shows translated text, and its style puts
    // the stop image at the right of its background.
    stopRecordButton = new PushButtonWithTooltip(recordPanelInner);
    stopRecordButton->setObjectName(QStringLiteral("StopRecordButton"));
    stopRecordButton->setAttribute(Qt::WA_MouseTracking, true);
    stopRecordButton->setFont(QFont(PanelStyle::fontFamily(), 11));
    stopRecordButton->setStyleSheet(
        QStringLiteral("background: url(:/Resources/Buttons/record_stop.png) right center no-repeat;\t"
                       "background-color: transparent;\tcolor: white;\tpadding-left: -30px;"));
    connect(stopRecordButton, &QPushButton::clicked, this, &CropPanels::stopClicked);
    layout->addWidget(stopRecordButton);

    // The stop button has no text yet here, so fitTextWidths repeats this after retranslating.
    fitToContents(recordPanelInner, recordPanel.get());
    recordPanel->hide();
}

void CropPanels::buildFinishedPanel()
{
    finishedPanel.reset(makeOuterWindow());
    // The finished panel uses the dark style, while the social panel below uses the light one.
    finishedPanelInner = makeInnerPanel(finishedPanel.get(), QStringLiteral("RecordFinishedPanel"), PanelStyle::dark());
    addFinishedButtons(finishedPanelInner);
    fitToContents(finishedPanelInner, finishedPanel.get());
    finishedPanel->hide();
}

void CropPanels::addFinishedButtons(QWidget *inner)
{
    QHBoxLayout *layout = makePanelLayout(inner);
    // Left of the buttons: the panel is placed by its right edge, so the
    // buttons stay where they are when the label goes.
    finishingLabel = new QLabel(inner);
    finishingLabel->setObjectName(QStringLiteral("FinishingLabel"));
    finishingLabel->setFont(QFont(PanelStyle::fontFamily(), 11));
    finishingLabel->setStyleSheet(white);
    finishingLabel->hide();
    layout->addWidget(finishingLabel);

    saveButton = makeFinishedButton(inner, QStringLiteral("SaveButton"), QStringLiteral("save"));
    connect(saveButton, &QPushButton::clicked, this, &CropPanels::saveClicked);
    uploadButton = makeFinishedButton(inner, QStringLiteral("UploadButton"), QStringLiteral("upload"));
    connect(uploadButton, &QPushButton::clicked, this, &CropPanels::uploadClicked);
    // No action of its own: the social panel is shown next to it already.
    shareButton = makeFinishedButton(inner, QStringLiteral("ShareButton"), QStringLiteral("share"));
    closeFinishPanelButton =
        makeFinishedButton(inner, QStringLiteral("CloseFinishPanelButton"), QStringLiteral("close"));
    connect(closeFinishPanelButton, &QPushButton::clicked, this, &CropPanels::closeFinishedClicked);
    trimButton = makeFinishedButton(inner, QStringLiteral("TrimButton"), QStringLiteral("trim"));
    connect(trimButton, &QPushButton::clicked, this, &CropPanels::trimClicked);

    // Save stays first, where users and scripts find it; trimming sits
    // before close, and what is saved or uploaded after it is the cut file.
    for (QWidget *button : {saveButton, uploadButton, shareButton, trimButton}) {
        layout->addWidget(button);
        layout->addWidget(makeSeparator(inner, white));
    }
    // Close comes last, with no separator after it.
    layout->addWidget(closeFinishPanelButton);
}

PushButtonWithTooltip *CropPanels::addShareButton(QWidget *inner, const QString &objectName, const QString &image,
                                                  ShareTarget target)
{
    // Social images are fixed at 24x24 and have no hover image.
    auto *button =
        makeImageButton(inner, objectName, QStringLiteral(":/Resources/Social/") + image, QString(), QSize(24, 24));
    // The button's target travels as the enum from here on.
    connect(button, &QPushButton::clicked, this, [this, target] { emit shareClicked(target); });
    // Relies on the layout that buildSocialPanel has already created for `inner`.
    inner->layout()->addWidget(button);
    return button;
}

void CropPanels::buildSocialPanel()
{
    socialPanel.reset(makeOuterWindow());
    socialPanelInner = makeInnerPanel(socialPanel.get(), QStringLiteral("SocialButtonPanel"), PanelStyle::light());
    QHBoxLayout *layout = makePanelLayout(socialPanelInner);
    facebookButton =
        addShareButton(socialPanelInner, QStringLiteral("FacebookButton"), "facebook.png", ShareTarget::Facebook);
    layout->addWidget(makeSeparator(socialPanelInner, QString()));
    twitterButton =
        addShareButton(socialPanelInner, QStringLiteral("TwitterButton"), "twitter.png", ShareTarget::Twitter);
    layout->addWidget(makeSeparator(socialPanelInner, QString()));
    // Where a third network once was: the service's page shares everywhere.
    googleButton =
        addShareButton(socialPanelInner, QStringLiteral("GoogleButton"), "google+.png", ShareTarget::ServicePage);
    fitToContents(socialPanelInner, socialPanel.get());
    socialPanel->hide();
}

// The texts keep the translation context of the overlay they belong to.
void CropPanels::retranslate()
{
    recordAction->setText(QCoreApplication::translate("CropCtrl", "Record"));
    recordButton->setToolTip(QCoreApplication::translate("CropCtrl", "Record"));
    clearAction->setText(QCoreApplication::translate("CropCtrl", "Clear"));
    closeAction->setText(QCoreApplication::translate("CropCtrl", "Close"));
    soundCheckBox->setText(QCoreApplication::translate("CropCtrl", "Record with sound"));
    recordWithSoundAction->setText(QCoreApplication::translate("CropCtrl", "Record with sound"));
    stopRecordButton->setText(QCoreApplication::translate("CropCtrl", "Stop recording"));
    finishingLabel->setText(QCoreApplication::translate("CropCtrl", "Finishing..."));
    // Tooltips first, then widths, because the widths are measured from the texts just set.
    retranslateTooltips();
    fitTextWidths();
}

void CropPanels::retranslateTooltips()
{
    // These set PushButtonWithTooltip's own tooltipText field, not QWidget's tooltip.
    closeButton->tooltipText = QCoreApplication::translate("CropCtrl", "Close");
    closeFinishPanelButton->tooltipText = QCoreApplication::translate("CropCtrl", "Close");
    saveButton->tooltipText = QCoreApplication::translate("CropCtrl", "Save video to computer");
    uploadButton->tooltipText = QCoreApplication::translate("CropCtrl", "Upload video to server");
    shareButton->tooltipText = QCoreApplication::translate("CropCtrl", "Share");
    trimButton->tooltipText = QCoreApplication::translate("CropCtrl", "Trim");
    facebookButton->tooltipText = QCoreApplication::translate("CropCtrl", "Share to facebook");
    twitterButton->tooltipText = QCoreApplication::translate("CropCtrl", "Share to twitter");
    googleButton->tooltipText = QCoreApplication::translate("CropCtrl", "Share to google+");
    stopRecordButton->tooltipText = QCoreApplication::translate("CropCtrl", "Stop recording");
    // While recording is paused this button resumes it, so its tooltip follows the `paused` flag.
    pauseRecordButton->tooltipText =
        paused ? QCoreApplication::translate("CropCtrl", "Resume") : QCoreApplication::translate("CropCtrl", "Pause");
    for (QWidget *root : {start, recordPanel.get(), finishedPanel.get(), socialPanel.get()})
        PushButtonWithTooltip::nameAfterTooltips(root);
    // The record button carries a tooltip of Qt's own.
    recordButton->setAccessibleName(recordButton->toolTip());
}

void CropPanels::fitTextWidths()
{
    // Fixed at the text width plus 30 pixels; for a text 120 pixels wide the box is 150 wide, and
    // the start panel is then resized.
    const int soundWidth = soundCheckBox->fontMetrics().horizontalAdvance(soundCheckBox->text()) + 30;
    soundCheckBox->setMinimumWidth(soundWidth);
    soundCheckBox->setMaximumWidth(soundWidth);
    start->adjustSize();

    // Text width plus the width of record.png plus 15 pixels, at a fixed height of 26, so the text
    // and the image beside it both fit.
    const int stopWidth = stopRecordButton->fontMetrics().horizontalAdvance(stopRecordButton->text())
        + PanelStyle::imageSize(buttonImages + "record.png").width() + 15;
    stopRecordButton->setFixedSize(stopWidth, 26);
    stopRecordButton->adjustSize();
    fitToContents(recordPanelInner, recordPanel.get());
}

bool CropPanels::soundChecked() const { return soundCheckBox->isChecked(); }

// Reports the save button's state, which enableReaders always sets together with the other buttons
// that read the file.
bool CropPanels::readersEnabled() const { return saveButton->isEnabled(); }

void CropPanels::showStartPanel(const QRect &area, const QRect &monitor)
{
    // Moved before it is shown, so it appears directly in its place.
    placeUnderArea(start, area, monitor);
    start->show();
}

void CropPanels::hideStartPanel() { start->hide(); }

void CropPanels::showRecordPanel(const QRect &area, const QRect &monitor)
{
    // Each new recording starts unpaused, which also resets the pause icon and its tooltip.
    setPaused(false);
    recordPanel->show();
    placeUnderArea(recordPanel.get(), area, monitor);
}

void CropPanels::hideRecordPanel() { recordPanel->hide(); }

void CropPanels::setClock(const QString &time) { timeLabel->setText(time); }

void CropPanels::setPaused(bool isPaused)
{
    paused = isPaused;
    // While paused the button shows the record image, meaning resume; otherwise it shows pause.
    const QString image = buttonImages + (paused ? "record.png" : "pause.png");
    pauseRecordButton->setStyleSheet(
        QStringLiteral("QPushButton#PauseRecordButton { border-image: url(%1); }").arg(image));
    // Also refreshes the pause or resume tooltip to match the new state.
    retranslateTooltips();
}

void CropPanels::toggleStopIcon()
{
    // Alternates between the two images: a call with blinkOn true shows record.png and clears the
    // flag, so the next call shows record_grey.png.
    stopRecordButton->setIcon(QIcon(buttonImages + (blinkOn ? "record.png" : "record_grey.png")));
    blinkOn = !blinkOn;
}

void CropPanels::showFinished(bool finishing, const QRect &area, const QRect &monitor)
{
    // setFinishing lays out and places both windows before they are shown.
    setFinishing(finishing, area, monitor);
    finishedPanel->show();
    socialPanel->show();
}

void CropPanels::setFinishing(bool finishing, const QRect &area, const QRect &monitor)
{
    fileFinishing = finishing;
    finishingLabel->setVisible(finishing);
    enableReaders();
    // The label changes the panel's width: laid out now (the social panel
    // is placed by where the share button lands) and placed by its new size.
    finishedPanelInner->layout()->activate();
    fitToContents(finishedPanelInner, finishedPanel.get());
    placeUnderArea(finishedPanel.get(), area, monitor);
    // Must come after placing the finished panel, because it reads that panel's new geometry.
    placeSocialPanel(monitor);
}

void CropPanels::setTrimming(bool trimming)
{
    trimOpen = trimming;
    enableReaders();
}

void CropPanels::enableReaders()
{
    // On only when neither is true: finishing or an open trim disables the buttons, and both
    // clearing enables them again.
    const bool on = !fileFinishing && !trimOpen;
    // The finished panel's close button is not in this list, so it can be used while the file is
    // finishing or being trimmed.
    for (QWidget *button :
         {trimButton, saveButton, uploadButton, shareButton, facebookButton, twitterButton, googleButton})
        button->setEnabled(on);
}

void CropPanels::hideFinished()
{
    finishedPanel->hide();
    socialPanel->hide();
}

void CropPanels::execContextMenu(const QPoint &globalPos, bool hasArea)
{
    // Record, record with sound and clear need an area; close is always available. exec blocks
    // until the menu is closed.
    recordAction->setEnabled(hasArea);
    recordWithSoundAction->setEnabled(hasArea);
    clearAction->setEnabled(hasArea);
    contextMenu.exec(globalPos);
}

void CropPanels::placeUnderArea(QWidget *panel, const QRect &area, const QRect &monitor)
{
    panel->move(CropGeometry::panelPos(area, panel->size(), monitor));
}

void CropPanels::placeSocialPanel(const QRect &monitor)
{
    // Computed from the finished panel's own geometry rather than asking the
    // window system, which may not have caught up with the move yet.
    const QRect finished = finishedPanel->geometry();
    // The share button's global rectangle is the finished panel's top-left plus the button's
    // offset within it. With the panel at (400,300) and the button at (60,5), the rectangle starts
    // at (460,305).
    const QRect share(finished.topLeft() + shareButton->mapTo(finishedPanel.get(), QPoint(0, 0)), shareButton->size());
    socialPanel->move(CropGeometry::socialPanelPos(share, finished, socialPanel->size(), monitor));
}
