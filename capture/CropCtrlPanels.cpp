// The overlay's labels, its four panels and context menu, their placement and
// the retranslation of every text.
#include "CropCtrl.h"

#include "FloatingWindow.h"
#include "PushButtonWithTooltip.h"
#include "ShareTarget.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QScreen>

namespace {
// One family for every label, panel and check box built here; retranslate() measures widths with
// each widget's own font metrics, so a fallback family still yields matching sizes.
const QString fontFamily = QStringLiteral("Arial Semibold");
// Fixed height shared by the size label and every panel: makeInnerPanel() and buildStartPanel()
// pin both minimum and maximum to it.
const int panelHeight = 43;
// Used both as the gap between a panel's widgets and as the margin on all four sides.
const int panelSpacing = 5;

// Scoping the rule to one object name keeps a panel's background from cascading into its buttons
// and labels, which carry their own styles: ("RecordPanel", "color:red;") gives
// "QWidget#RecordPanel { color:red; }".
QString styleFor(const QString &objectName, const QString &style)
{
    return QStringLiteral("QWidget#%1 { %2 }").arg(objectName, style);
}

// The layout is parented to the panel, so it is installed on it and owned by it; callers only add
// widgets.
QHBoxLayout *makePanelLayout(QWidget *panel)
{
    auto *layout = new QHBoxLayout(panel);
    layout->setSpacing(panelSpacing);
    layout->setContentsMargins(panelSpacing, panelSpacing, panelSpacing, panelSpacing);
    return layout;
}

// A parentless, frameless, stays-on-top window with a translucent background, so a panel on it can
// stay visible while the overlay itself is hidden. The caller takes ownership by resetting a
// unique_ptr with it.
QWidget *makeOuterWindow()
{
    auto *outer = new QWidget(nullptr, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    outer->setAttribute(Qt::WA_TranslucentBackground, true);
    FloatingWindow::setUp(outer);
    return outer;
}
} // namespace

// Yields 0x0 for a missing or unreadable image instead of an invalid size, so a button sized from
// it collapses rather than taking an undefined size.
QSize CropCtrl::imageSize(const QString &path)
{
    const QSize size = QImageReader(path).size();
    return size.isValid() ? size : QSize(0, 0);
}

// Both labels are children of the overlay and start hidden; selection code shows and moves them.
void CropCtrl::buildHintAndSizeLabels()
{
    hintLabel = new QLabel(this);
    hintLabel->setFont(QFont(fontFamily, 13));
    hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hintLabel->setFixedSize(130, 36);
    hintLabel->setStyleSheet(QStringLiteral("background-color: white;\tcolor: black;\t"
                                            "border-width: 1px;\tborder-style: solid;\t"
                                            "border-color: black;\tborder-radius: 3px;"));
    hintLabel->setObjectName(QStringLiteral("HintLabel"));
    hintLabel->hide();

    sizeLabel = new QLabel(this);
    sizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    sizeLabel->setFont(QFont(fontFamily, 16));
    sizeLabel->setTextFormat(Qt::RichText);
    // The same object-name scoping as styleFor(), but with a QLabel selector.
    sizeLabel->setStyleSheet(QStringLiteral("QLabel#%1 { %2 }").arg(sizeLabel->objectName(), darkPanelStyle));
    // Matches the panels' height so the size label lines up with them.
    sizeLabel->setFixedSize(145, panelHeight);
    sizeLabel->hide();
}

// The actions are children of the menu and go with it; the order of addAction() is the order
// shown. Record here calls recordWithoutSound(), so the start panel's sound check box does not
// apply to it.
void CropCtrl::buildContextMenu()
{
    recordAction = new QAction(&contextMenu);
    recordAction->setObjectName(QStringLiteral("RecordAction"));
    connect(recordAction, &QAction::triggered, this, &CropCtrl::recordWithoutSound);
    contextMenu.addAction(recordAction);

    recordWithSoundAction = new QAction(&contextMenu);
    recordWithSoundAction->setObjectName(QStringLiteral("RecordWithSoundAction"));
    connect(recordWithSoundAction, &QAction::triggered, this, &CropCtrl::recordWithSound);
    contextMenu.addAction(recordWithSoundAction);

    clearAction = new QAction(&contextMenu);
    clearAction->setObjectName(QStringLiteral("ClearAction"));
    connect(clearAction, &QAction::triggered, this, &CropCtrl::clearAndShowLabel);
    contextMenu.addAction(clearAction);

    closeAction = new QAction(&contextMenu);
    closeAction->setObjectName(QStringLiteral("CloseAction"));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    contextMenu.addAction(closeAction);
}

// The image is drawn as a border-image stretched over the whole button; the hover rule is added
// only when a hover image is given. An invalid size takes the image's own pixel size, e.g. the
// record button, while the finished panel passes a fixed 26x25.
PushButtonWithTooltip *CropCtrl::makeImageButton(QWidget *parent, const QString &objectName, const QString &image,
                                                 const QString &hoverImage, const QSize &size)
{
    auto *button = new PushButtonWithTooltip(parent);
    button->setObjectName(objectName);
    button->setAttribute(Qt::WA_MouseTracking, true);
    QString style = QStringLiteral("QPushButton#%1 { border-image: url(%2); }").arg(objectName, image);
    if (!hoverImage.isEmpty())
        style += QStringLiteral(" QPushButton#%1:hover { border-image: url(%2); }").arg(objectName, hoverImage);
    button->setStyleSheet(style);
    button->setFixedSize(size.isValid() ? size : imageSize(image));
    return button;
}

// A vertical 3x26 line; the style decides its colour, and an empty style leaves the default look.
QFrame *CropCtrl::makeSeparator(QWidget *parent, const QString &style)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedSize(3, 26);
    line->setStyleSheet(style);
    return line;
}

// The visible, styled part of a panel, laid inside the translucent outer window; its height is
// pinned to panelHeight.
QWidget *CropCtrl::makeInnerPanel(QWidget *outer, const QString &objectName, const QString &style)
{
    auto *inner = new QWidget(outer);
    inner->setObjectName(objectName);
    inner->setMinimumHeight(panelHeight);
    inner->setMaximumHeight(panelHeight);
    inner->setStyleSheet(styleFor(objectName, style));
    return inner;
}

// Unlike the other three panels, this one is a child of the overlay, not its own window: it
// appears only while the overlay is shown and is placed in overlay coordinates.
void CropCtrl::buildStartPanel()
{
    const QString white = QStringLiteral("color:white;");
    startPanel = new QWidget(this);
    startPanel->setObjectName(QStringLiteral("StartRecordPanel"));
    startPanel->setAttribute(Qt::WA_MouseTracking, true);
    startPanel->setMinimumHeight(panelHeight);
    startPanel->setMaximumHeight(panelHeight);
    startPanel->setStyleSheet(styleFor(startPanel->objectName(), darkPanelStyle));
    startPanel->setFont(QFont(fontFamily, 11));
    QHBoxLayout *layout = makePanelLayout(startPanel);

    recordButton = makeImageButton(startPanel, QStringLiteral("RecordButton"),
                                   QStringLiteral(":/Resources/Buttons/record.png"), QString(), QSize());
    connect(recordButton, &QPushButton::clicked, this, &CropCtrl::record);
    layout->addWidget(recordButton);
    layout->addWidget(makeSeparator(startPanel, white));

    soundCheckBox = new QCheckBox(startPanel);
    soundCheckBox->setObjectName(QStringLiteral("SoundCheckBox"));
    // Starts unchecked on every build; record() reads this box to decide whether sound is
    // captured.
    soundCheckBox->setChecked(false);
    soundCheckBox->setFont(QFont(fontFamily, 11));
    soundCheckBox->setStyleSheet(
        QStringLiteral("QCheckBox {\tcolor: white;\t}\t"
                       "QCheckBox::indicator {\twidth: 22px;\theight: 22px;\t}\t"
                       "QCheckBox::indicator:unchecked {\timage: url(:/Resources/Buttons/unchecked.png);\t}\t"
                       "QCheckBox::indicator:checked {\timage: url(:/Resources/Buttons/checked.png);\t}"));
    layout->addWidget(soundCheckBox);
    layout->addWidget(makeSeparator(startPanel, white));

    closeButton =
        makeImageButton(startPanel, QStringLiteral("CloseButton"), QStringLiteral(":/Resources/Buttons/close.png"),
                        QStringLiteral(":/Resources/Buttons/close_hover.png"), QSize());
    // Closing here closes the whole overlay, which runs closeEvent() and emits closed().
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(closeButton);

    // Sized once now; retranslate() changes the check box's width and sizes the panel again.
    startPanel->adjustSize();
    startPanel->hide();
}

void CropCtrl::buildRecordPanel()
{
    const QString white = QStringLiteral("color:white;");
    // Its own window, because the overlay is hidden for the whole recording while this clock and
    // stop button stay on screen.
    recordPanel.reset(makeOuterWindow());
    recordPanelInner = makeInnerPanel(recordPanel.get(), QStringLiteral("RecordPanel"), darkPanelStyle);
    QHBoxLayout *layout = makePanelLayout(recordPanelInner);

    timeLabel = new QLabel(recordPanelInner);
    timeLabel->setObjectName(QStringLiteral("TimeLabel"));
    timeLabel->setFont(QFont(fontFamily, 11));
    timeLabel->setStyleSheet(white);
    // Fixed to the width of "99:99:99" so the panel keeps one width as the clock text changes each
    // tick.
    timeLabel->setFixedWidth(timeLabel->fontMetrics().horizontalAdvance(QStringLiteral("99:99:99")));
    layout->addWidget(timeLabel);
    layout->addWidget(makeSeparator(recordPanelInner, white));

    stopRecordButton = new PushButtonWithTooltip(recordPanelInner);
    stopRecordButton->setObjectName(QStringLiteral("StopRecordButton"));
    stopRecordButton->setAttribute(Qt::WA_MouseTracking, true);
    stopRecordButton->setFont(QFont(fontFamily, 11));
    // The stop image sits at the right of the button, and the negative left padding shifts the
    // text within it; the width is set in retranslate() once the text is known.
    stopRecordButton->setStyleSheet(
        QStringLiteral("background: url(:/Resources/Buttons/record_stop.png) right center no-repeat;\t"
                       "background-color: transparent;\tcolor: white;\tpadding-left: -30px;"));
    connect(stopRecordButton, &QPushButton::clicked, this, &CropCtrl::stopRecord);
    layout->addWidget(stopRecordButton);

    // Inner first, then the outer window, so the window sizes itself around the inner panel's new
    // size.
    recordPanelInner->adjustSize();
    recordPanel->adjustSize();
    recordPanel->hide();
}

void CropCtrl::buildFinishedPanel()
{
    const QString white = QStringLiteral("color:white;");
    const QString buttons = QStringLiteral(":/Resources/Buttons/");
    const QSize size(26, 25);
    finishedPanel.reset(makeOuterWindow());
    finishedPanelInner = makeInnerPanel(finishedPanel.get(), QStringLiteral("RecordFinishedPanel"), darkPanelStyle);
    QHBoxLayout *layout = makePanelLayout(finishedPanelInner);

    // Left of the buttons: the panel is placed by its right edge, so the
    // buttons stay where they are when the label goes.
    finishingLabel = new QLabel(finishedPanelInner);
    finishingLabel->setObjectName(QStringLiteral("FinishingLabel"));
    finishingLabel->setFont(QFont(fontFamily, 11));
    finishingLabel->setStyleSheet(white);
    finishingLabel->hide();
    // Added first so it sits left of the buttons.
    layout->addWidget(finishingLabel);

    saveButton = makeImageButton(finishedPanelInner, QStringLiteral("SaveButton"), buttons + "save.png",
                                 buttons + "save_hover.png", size);
    connect(saveButton, &QPushButton::clicked, this, &CropCtrl::save);
    layout->addWidget(saveButton);
    layout->addWidget(makeSeparator(finishedPanelInner, white));

    uploadButton = makeImageButton(finishedPanelInner, QStringLiteral("UploadButton"), buttons + "upload.png",
                                   buttons + "upload_hover.png", size);
    connect(uploadButton, &QPushButton::clicked, this, &CropCtrl::upload);
    layout->addWidget(uploadButton);
    layout->addWidget(makeSeparator(finishedPanelInner, white));

    // No action of its own: the social panel is shown next to it already.
    shareButton = makeImageButton(finishedPanelInner, QStringLiteral("ShareButton"), buttons + "share.png",
                                  buttons + "share_hover.png", size);
    layout->addWidget(shareButton);
    layout->addWidget(makeSeparator(finishedPanelInner, white));

    closeFinishPanelButton = makeImageButton(finishedPanelInner, QStringLiteral("CloseFinishPanelButton"),
                                             buttons + "close.png", buttons + "close_hover.png", size);
    connect(closeFinishPanelButton, &QPushButton::clicked, this, &CropCtrl::closeRecordFinishedPanel);
    layout->addWidget(closeFinishPanelButton);

    finishedPanelInner->adjustSize();
    finishedPanel->adjustSize();
    finishedPanel->hide();
}

void CropCtrl::buildSocialPanel()
{
    const QString social = QStringLiteral(":/Resources/Social/");
    const QSize size(24, 24);
    socialPanel.reset(makeOuterWindow());
    socialPanelInner = makeInnerPanel(socialPanel.get(), QStringLiteral("SocialButtonPanel"), lightPanelStyle);
    QHBoxLayout *layout = makePanelLayout(socialPanelInner);

    facebookButton =
        makeImageButton(socialPanelInner, QStringLiteral("FacebookButton"), social + "facebook.png", QString(), size);
    // Tags the button with its target; share() reads it back through sender(), so all three
    // buttons share one slot.
    setShareTarget(facebookButton, ShareTarget::Facebook);
    connect(facebookButton, &QPushButton::clicked, this, &CropCtrl::share);
    layout->addWidget(facebookButton);
    // An empty style leaves the separator its default colour on the light panel.
    layout->addWidget(makeSeparator(socialPanelInner, QString()));

    twitterButton =
        makeImageButton(socialPanelInner, QStringLiteral("TwitterButton"), social + "twitter.png", QString(), size);
    setShareTarget(twitterButton, ShareTarget::Twitter);
    connect(twitterButton, &QPushButton::clicked, this, &CropCtrl::share);
    layout->addWidget(twitterButton);
    layout->addWidget(makeSeparator(socialPanelInner, QString()));

    googleButton =
        makeImageButton(socialPanelInner, QStringLiteral("GoogleButton"), social + "google+.png", QString(), size);
    // Where a third network once was: the service's page shares everywhere.
    setShareTarget(googleButton, ShareTarget::ServicePage);
    connect(googleButton, &QPushButton::clicked, this, &CropCtrl::share);
    layout->addWidget(googleButton);

    socialPanelInner->adjustSize();
    socialPanel->adjustSize();
    socialPanel->hide();
}

void CropCtrl::retranslate()
{
    // Buttons of PushButtonWithTooltip take their text through the tooltipText field; only the
    // record button uses Qt's own setToolTip().
    recordAction->setText(tr("Record"));
    recordButton->setToolTip(tr("Record"));
    clearAction->setText(tr("Clear"));
    closeAction->setText(tr("Close"));
    closeButton->tooltipText = tr("Close");
    closeFinishPanelButton->tooltipText = tr("Close");
    saveButton->tooltipText = tr("Save video to computer");
    uploadButton->tooltipText = tr("Upload video to server");
    shareButton->tooltipText = tr("Share");
    facebookButton->tooltipText = tr("Share to facebook");
    twitterButton->tooltipText = tr("Share to twitter");
    googleButton->tooltipText = tr("Share to google+");
    soundCheckBox->setText(tr("Record with sound"));
    recordWithSoundAction->setText(tr("Record with sound"));
    stopRecordButton->setText(tr("Stop recording"));
    stopRecordButton->tooltipText = tr("Stop recording");
    hintLabel->setText(tr("Select the area"));
    finishingLabel->setText(tr("Finishing..."));
    // The three outer panels are windows of their own, not children of the overlay, so each root
    // is walked separately to name its buttons.
    for (QWidget *root : {static_cast<QWidget *>(this), recordPanel.get(), finishedPanel.get(), socialPanel.get()})
        PushButtonWithTooltip::nameAfterTooltips(root);
    // The record button carries a tooltip of Qt's own.
    recordButton->setAccessibleName(recordButton->toolTip());

    // Room for the 22 px indicator and its gap beside the text: a text 120 px wide gives a fixed
    // width of 150.
    const int soundWidth = soundCheckBox->fontMetrics().horizontalAdvance(soundCheckBox->text()) + 30;
    soundCheckBox->setMinimumWidth(soundWidth);
    soundCheckBox->setMaximumWidth(soundWidth);
    startPanel->adjustSize();

    // Text advance plus the width of record.png plus 15, so a longer translation widens the button
    // instead of clipping it; the height stays 26.
    const int stopWidth = stopRecordButton->fontMetrics().horizontalAdvance(stopRecordButton->text())
        + imageSize(QStringLiteral(":/Resources/Buttons/record.png")).width() + 15;
    stopRecordButton->setFixedSize(stopWidth, 26);
    stopRecordButton->adjustSize();
    // Inner first, then outer, so the record window follows the button's new width.
    recordPanelInner->adjustSize();
    recordPanel->adjustSize();

    // Keeps the hint at least 20 px wider than its translated text.
    hintLabel->setMinimumWidth(hintLabel->fontMetrics().horizontalAdvance(hintLabel->text()) + 20);
}

void CropCtrl::showContextMenu(const QPoint &pos)
{
    hintLabel->hide();
    update();
    // The drawn area may have been dragged in any direction; normalizing gives it a positive width
    // and height before the check.
    const QRect r = selection.normalized();
    // An area needs at least one pixel each way; without one, Record, Record with sound and Clear
    // are disabled and only Close stays usable.
    const bool hasArea = r.width() >= 1 && r.height() >= 1;
    recordAction->setEnabled(hasArea);
    recordWithSoundAction->setEnabled(hasArea);
    clearAction->setEnabled(hasArea);
    // exec() blocks until the menu is dismissed or an action is triggered.
    contextMenu.exec(mapToGlobal(pos));
}

void CropCtrl::placeUnderArea(QWidget *panel)
{
    // The monitor holding the area is passed so the panel can be kept on that monitor rather than
    // only within the overlay's edges.
    panel->move(CropGeometry::panelPos(selection.normalized(), panel->size(), selectionMonitor()));
}

// On X11 one overlay spans every monitor of the screen, and a panel placed
// by the overlay's edges alone could straddle two monitors or land where no
// monitor shows it. On Wayland each overlay is its own monitor.
QRect CropCtrl::selectionMonitor() const
{
    // Through the portal the overlay covers one monitor, so its own rect is the monitor.
    if (usesPortal())
        return rect();
    QList<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append(screen->geometry().translated(-frameGeometry().topLeft()));
    // The overlay's own rect is handed over as the fallback.
    return CropGeometry::monitorOf(selection.normalized(), monitors, rect());
}

void CropCtrl::placeSocialPanel()
{
    // Computed from the finished panel's own geometry rather than asking the
    // window system, which may not have caught up with the move yet.
    const QRect finished = finishedPanel->geometry();
    // The share button's rectangle in global coordinates: the finished window's top-left plus the
    // button's offset within that window. With the window at (800,600) and the button at (70,9),
    // the rect starts at (870,609), 26x25.
    const QRect share(finished.topLeft() + shareButton->mapTo(finishedPanel.get(), QPoint(0, 0)), shareButton->size());
    // The social panel is placed from the share button, the finished panel and the area's monitor,
    // so it opens beside the share button.
    socialPanel->move(CropGeometry::socialPanelPos(share, finished, socialPanel->size(), selectionMonitor()));
}
