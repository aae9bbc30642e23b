// The overlay itself: construction, the selection state machine driven by the
// mouse and the keyboard, and painting.
#include "CropCtrl.h"

#include "AudioGrabber.h"
#include "MonitorPane.h"
#include "PushButtonWithTooltip.h"
#include "Recorder.h"
#include "ScreenGrabber.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
const QPoint hintOffset(15, 15);
} // namespace

CropCtrl::CropCtrl(QWidget *parent)
    : QWidget(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The engine's objects first: they are this overlay's children and live
    // exactly as long as it does.
    screenGrabber = new ScreenGrabber(this);
    audioGrabber = new AudioGrabber(this);
    recorder = new Recorder(this);
    captureBackend = media::captureBackendFromEnvironment();

    setAttribute(Qt::WA_TranslucentBackground, true);
    // Moves must arrive without a button held: the hint follows the pointer
    // and the cursor shape tells what a press would do.
    setAttribute(Qt::WA_MouseTracking, true);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/windowIcon.png")));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CropCtrl::showContextMenu);

    darkPanelStyle = QStringLiteral("background-color: rgba(0, 0, 0, 127.5);\t"
                                    "border-width: 1px;\tborder-style: solid;\t"
                                    "border-color: white;\tborder-radius: 5px;");
    lightPanelStyle = QStringLiteral("background-color: rgba(255, 255, 255, 229.5);\t"
                                     "border-width: 1px;\tborder-style: solid;\t"
                                     "border-color: black;\tborder-radius: 5px;");

    buildHintAndSizeLabels();
    buildContextMenu();
    buildStartPanel();
    buildRecordPanel();
    buildFinishedPanel();
    buildSocialPanel();

    configureRecorder();

    connect(&elapsedTimer, &QTimer::timeout, this, &CropCtrl::timerTimeout);
    // blinkTimer stays unconnected: an icon on the stop button collides with
    // its right-aligned stop image and negative padding and shows clipped.

    cursorPos = QCursor::pos() - frameGeometry().topLeft();
}

CropCtrl::~CropCtrl()
{
    // The overlay goes with the program: a recording still running, or
    // still being finished, is completed here so that a finished, playable
    // file stays behind. The event loop is over by now; this is the one
    // place that waits for the engine.
    recordStartDelay.stop();
    recorder->finishNow();
}

QPoint CropCtrl::eventPos(const QMouseEvent *event) const
{
    return event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CropCtrl::show()
{
    retranslate();
    clear();
    if (usesPortal()) {
        // An X11 grab under a Wayland compositor sees only black.
        openThroughPortal();
        return;
    }
    repaint();
    showHintAtCursor();
    screenshot = grabScreenshot();
    QWidget::show();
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
    state = CropIdle;
    selection = QRect();
    hintLabel->hide();
    sizeLabel->hide();
    startPanel->hide();
    cursorPos = QCursor::pos() - frameGeometry().topLeft();
    update();
}

void CropCtrl::clearAndShowLabel()
{
    clear();
    showHintAtCursor();
}

void CropCtrl::showHintAtCursor()
{
    hintLabel->move(cursorPos + hintOffset);
    hintLabel->show();
}

void CropCtrl::closeEvent(QCloseEvent *event)
{
    // The sharing ends with the overlay, unless a recording still needs it.
    if (state != CropRecording)
        closePortal();
    clear();
    repaint();
    emit closed();
    event->accept();
}

void CropCtrl::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
    else if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier && saveButton->isEnabled())
        save();
}

void CropCtrl::updateHandles() { CropGeometry::updateHandleRects(handleRects, selection, state); }

void CropCtrl::updateChangedArea(const QRect &before)
{
    // Only where the old or the new selection is painted changes: around
    // them the screen stays dimmed the same way. Repainting the whole
    // overlay on every mouse move would make dragging crawl on large screens.
    if (before == selection)
        return;
    update(QRegion(CropGeometry::paintedArea(before)) + CropGeometry::paintedArea(selection));
}

void CropCtrl::updateCursorShape()
{
    const bool overStartPanel = startPanel->isVisible() && startPanel->geometry().contains(cursorPos);
    setCursor(CropGeometry::hoverCursor(selection, handleRects, cursorPos, overStartPanel));
}

void CropCtrl::updateSizeLabel()
{
    // What will be recorded, not what is drawn: the two differ on a scaled
    // screen and by a column or row at an odd screen edge.
    const QSize recorded = usesPortal() ? portalRecordedSize(selection.normalized())
                                        : CropGeometry::captureArea(selection, devicePixelRatioF()).size();
    const QString numbers = QStringLiteral("%1x%2").arg(recorded.width()).arg(recorded.height());
    const QString image = QStringLiteral(":/Resources/Buttons/imageSize.png");
    sizeLabel->setText(
        QStringLiteral("<table width=\"100%\" height=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr>"
                       "<td align=\"right\" valign=\"middle\"><img src=\"%1\"></td>"
                       "<td valign=\"middle\"><font color=\"white\">%2</font></td>"
                       "</tr></table>")
            .arg(image, numbers));
    const int width = sizeLabel->fontMetrics().horizontalAdvance(numbers) + imageSize(image).width() + 30;
    sizeLabel->setMinimumWidth(width);
    sizeLabel->setMaximumWidth(width);
}

void CropCtrl::placeSizeLabel()
{
    sizeLabel->move(CropGeometry::sizeLabelPos(selection.normalized(), sizeLabel->height()));
}

void CropCtrl::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        pressPos = cursorPos = eventPos(event);
        sizeLabel->hide();
        hintLabel->hide();
        startPanel->hide();
        if (state == CropSelected) {
            const int handle = CropGeometry::hitHandle(handleRects, pressPos);
            if (selection.normalized().contains(pressPos)) {
                state = CropMoving;
                moveOrigin = QPoint(selection.left(), selection.top());
                moveLimit = CropGeometry::moveLimit(selection, size());
            } else if (handle >= 0) {
                state = CropResizing;
                activeHandle = static_cast<CropHandle>(handle);
                resizeStartRect = selection;
            } else {
                clear();
                showHintAtCursor();
                update();
                QWidget::mousePressEvent(event);
                return;
            }
            placeSizeLabel();
            sizeLabel->show();
            update();
        } else {
            selection = QRect();
            updateHandles();
            showHintAtCursor();
            update();
        }
    }
    QWidget::mousePressEvent(event);
}

void CropCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QRect before = selection;
    cursorPos = eventPos(event);
    hintLabel->move(cursorPos + hintOffset);
    if (state != CropSelecting)
        updateCursorShape();

    if (event->buttons() & Qt::LeftButton) {
        if (state == CropMoving) {
            selection = CropGeometry::movedSelection(selection, moveOrigin, moveLimit, cursorPos - pressPos);
        } else if (state == CropResizing) {
            const QPoint delta = cursorPos - pressPos;
            selection = CropGeometry::resizedSelection(selection, resizeStartRect, activeHandle, delta, size());
            setCursor(CropGeometry::handleCursor(activeHandle));
            updateSizeLabel();
        } else {
            setCursor(Qt::SizeFDiagCursor);
            state = CropSelecting;
            selection = CropGeometry::drawnSelection(pressPos, CropGeometry::clampPoint(cursorPos, size()));
            updateSizeLabel();
        }
        placeSizeLabel();
        sizeLabel->show();
    } else {
        hintLabel->setVisible(state == CropIdle);
    }
    updateHandles();
    updateChangedArea(before);
    event->accept();
}

void CropCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    hintLabel->move(cursorPos + hintOffset);
    updateHandles();
    if (state == CropSelecting || state == CropMoving || state == CropResizing) {
        state = CropSelected;
        // The hint asks for an area, and there is one now.
        hintLabel->hide();
        placeUnderArea(startPanel);
        startPanel->show();
    } else {
        state = CropIdle;
        hintLabel->show();
    }
    update();
}

void CropCtrl::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    if (!screenshot.isNull())
        painter.drawPixmap(rect(), screenshot);
    if (state == CropIdle) {
        painter.fillRect(rect(), dimColor);
        return;
    }
    paintSelection(painter);
}

void CropCtrl::paintSelection(QPainter &painter)
{
    const QRect r = selection.normalized();
    const QVector<QRectF> bands = CropGeometry::dimBands(r, size());
    for (const QRectF &band : bands)
        painter.fillRect(band, dimColor);

    // Black under white dashes, so the frame shows on light and dark content.
    QPen plain(Qt::black);
    plain.setWidth(0); // cosmetic: one device pixel
    painter.setPen(plain);
    painter.drawRect(r);
    QPen dashed(Qt::white, frameWidth, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    dashed.setDashPattern({3, 4});
    painter.setPen(dashed);
    painter.drawRect(r);

    QPen handlePen(Qt::white);
    handlePen.setWidth(0);
    painter.setPen(handlePen);
    for (auto it = handleRects.cbegin(); it != handleRects.cend(); ++it) {
        painter.drawRect(it.value());
        painter.fillRect(it.value().adjusted(1, 1, -1, -1), Qt::black);
    }
}
