/*
 * Drives the drawn area through the mouse. press() records where the button went down and either
 * starts a new area or hands over to pressOnArea(); move() follows the pointer and, with the left
 * button held, dragTo() reshapes the selection by the state the press chose; release() settles the
 * state and emits areaChosen() after a drag. m_state, the press position and the handle rectangles
 * carry over between these events, so a press must come before the moves and the release it
 * governs. All positions are in the overlay's coordinates: the global pointer minus the overlay's
 * frame top left.
 */
#include "CropSelection.h"

#include "PanelStyle.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace {
// Where the hint sits from the pointer: below right, off the hot spot.
const QPoint hintOffset(15, 15);
} // namespace

CropSelection::CropSelection(QWidget *overlay)
    : QObject(overlay)
    , overlay(overlay)
{
    buildHintLabel();
    buildSizeLabel();
    // Taken at construction so the hint can sit at the pointer before any mouse event has arrived.
    cursorPos = QCursor::pos() - overlay->frameGeometry().topLeft();
}

void CropSelection::buildHintLabel()
{
    hintLabel = new QLabel(overlay);
    hintLabel->setFont(QFont(PanelStyle::fontFamily(), 13));
    hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    hintLabel->setFixedSize(130, 36);
    hintLabel->setStyleSheet(QStringLiteral("background-color: white;\tcolor: black;\t"
                                            "border-width: 1px;\tborder-style: solid;\t"
                                            "border-color: black;\tborder-radius: 3px;"));
    hintLabel->setObjectName(QStringLiteral("HintLabel"));
    hintLabel->hide();
}

void CropSelection::buildSizeLabel()
{
    sizeLabel = new QLabel(overlay);
    sizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    sizeLabel->setFont(QFont(PanelStyle::fontFamily(), 16));
    sizeLabel->setTextFormat(Qt::RichText);
    // The rule is scoped by the object name set just above, which is why the name has to come
    // first.
    sizeLabel->setStyleSheet(QStringLiteral("QLabel#%1 { %2 }").arg(sizeLabel->objectName(), PanelStyle::dark()));
    // Only a starting width: updateSizeLabel() pins the width to the text each time it changes.
    sizeLabel->setFixedSize(145, PanelStyle::panelHeight);
    sizeLabel->hide();
}

bool CropSelection::hasArea() const
{
    const QRect r = area();
    // After a press with no drag the selection is still the null QRect() set in press(), 0 by 0,
    // so this is false.
    return r.width() >= 1 && r.height() >= 1;
}

QPoint CropSelection::eventPos(const QMouseEvent *event) const
{
    // The same conversion as for QCursor::pos(), so positions from events and from the cursor
    // agree.
    return event->globalPosition().toPoint() - overlay->frameGeometry().topLeft();
}

void CropSelection::clear()
{
    m_state = CropIdle;
    selection = QRect();
    hintLabel->hide();
    sizeLabel->hide();
    cursorPos = QCursor::pos() - overlay->frameGeometry().topLeft();
    overlay->update();
}

// The state is set before updateHandles() because the handle rectangles are computed from it.
void CropSelection::offer(const QRect &area)
{
    selection = area;
    m_state = CropSelected;
    hintLabel->hide();
    sizeLabel->hide();
    updateHandles();
    overlay->update();
}

void CropSelection::showHintAtCursor()
{
    // With the pointer at (100, 40) the hint's top left goes to (115, 55).
    hintLabel->move(cursorPos + hintOffset);
    hintLabel->show();
}

void CropSelection::hideHint() { hintLabel->hide(); }

void CropSelection::retranslate()
{
    // The overlay's texts keep the translation context they always had.
    hintLabel->setText(QCoreApplication::translate("CropCtrl", "Select the area"));
    // At least as wide as the text plus 20 pixels, so a longer translation is not cut.
    hintLabel->setMinimumWidth(hintLabel->fontMetrics().horizontalAdvance(hintLabel->text()) + 20);
}

void CropSelection::press(const QMouseEvent *event)
{
    // editingStarted() goes out before the state check, so whatever sits under the area steps
    // aside for a new drawing as well as for a move or resize.
    pressPos = cursorPos = eventPos(event);
    sizeLabel->hide();
    hintLabel->hide();
    emit editingStarted();
    if (m_state == CropSelected) {
        pressOnArea();
        return;
    }
    // Any state but CropSelected starts a new area: the old selection and its handles go, and the
    // hint shows until the drag begins.
    selection = QRect();
    updateHandles();
    showHintAtCursor();
    overlay->update();
}

void CropSelection::pressOnArea()
{
    // The inside test comes before the handle test, so where a handle rectangle lies inside the
    // area a press there moves rather than resizes.
    const int handle = CropGeometry::hitHandle(handleRects, pressPos);
    if (selection.normalized().contains(pressPos)) {
        m_state = CropMoving;
        moveOrigin = QPoint(selection.left(), selection.top());
        moveLimit = CropGeometry::moveLimit(selection, overlay->size());
    } else if (handle >= 0) {
        m_state = CropResizing;
        activeHandle = static_cast<CropHandle>(handle);
        // Kept so each drag step works from the rectangle the press found, with the pointer's
        // total travel pos - pressPos, not step by step.
        resizeStartRect = selection;
    } else {
        clear();
        showHintAtCursor();
        overlay->update();
        return;
    }
    placeSizeLabel();
    sizeLabel->show();
    overlay->update();
}

void CropSelection::move(const QMouseEvent *event)
{
    const QRect before = selection;
    cursorPos = eventPos(event);
    hintLabel->move(cursorPos + hintOffset);
    // While drawing, dragTo() sets the cursor itself; in the other states the hover rule picks it.
    if (m_state != CropSelecting)
        updateCursorShape();
    // Without the left button only the hint changes: it follows the pointer and shows only while
    // no area exists.
    if (event->buttons() & Qt::LeftButton)
        dragTo(cursorPos);
    else
        hintLabel->setVisible(m_state == CropIdle);
    updateHandles();
    updateChangedArea(before);
}

void CropSelection::dragTo(QPoint pos)
{
    if (m_state == CropMoving) {
        selection = CropGeometry::movedSelection(selection, moveOrigin, moveLimit, pos - pressPos);
    } else if (m_state == CropResizing) {
        selection =
            CropGeometry::resizedSelection(selection, resizeStartRect, activeHandle, pos - pressPos, overlay->size());
        overlay->setCursor(CropGeometry::handleCursor(activeHandle));
        updateSizeLabel();
    } else {
        // Any other state with the button held is a fresh drawing from pressPos to the clamped
        // pointer; the first such move turns CropIdle into CropSelecting.
        overlay->setCursor(Qt::SizeFDiagCursor);
        m_state = CropSelecting;
        selection = CropGeometry::drawnSelection(pressPos, CropGeometry::clampPoint(pos, overlay->size()));
        updateSizeLabel();
    }
    placeSizeLabel();
    sizeLabel->show();
}

void CropSelection::release()
{
    hintLabel->move(cursorPos + hintOffset);
    updateHandles();
    // A press on an existing area already made it CropMoving or CropResizing, so a click inside it
    // with no motion still ends here and emits areaChosen() again.
    if (m_state == CropSelecting || m_state == CropMoving || m_state == CropResizing) {
        m_state = CropSelected;
        // The hint asks for an area, and there is one now.
        hintLabel->hide();
        emit areaChosen();
    } else {
        // A press and release with no drag, including a click outside every area and handle, ends
        // idle with the hint showing.
        m_state = CropIdle;
        hintLabel->show();
    }
    overlay->update();
}

void CropSelection::updateHandles() { CropGeometry::updateHandleRects(handleRects, selection, m_state); }

void CropSelection::updateChangedArea(const QRect &before)
{
    // Only where the old or the new selection is painted changes: around
    // them the screen stays dimmed the same way. Repainting the whole
    // overlay on every mouse move would make dragging crawl on large screens.
    if (before == selection)
        return;
    // A region union, not a bounding rectangle: an area moved far in one step repaints two
    // patches, not everything between them.
    overlay->update(QRegion(CropGeometry::paintedArea(before)) + CropGeometry::paintedArea(selection));
}

void CropSelection::updateCursorShape()
{
    // A panel's geometry is in its parent's coordinates, which match cursorPos for a panel that is
    // a child of the overlay.
    const bool overPanel = panelOnArea && panelOnArea->isVisible() && panelOnArea->geometry().contains(cursorPos);
    overlay->setCursor(CropGeometry::hoverCursor(selection, handleRects, cursorPos, overPanel));
}

void CropSelection::updateSizeLabel()
{
    // Without a rule the label shows the logical size; with one it shows the size the recording
    // will have, which may differ on a scaled monitor.
    const QSize recorded = recordedSize ? recordedSize(selection.normalized()) : selection.normalized().size();
    const QString numbers = QStringLiteral("%1x%2").arg(recorded.width()).arg(recorded.height());
    const QString image = QStringLiteral(":/Resources/Buttons/imageSize.png");
    sizeLabel->setText(
        QStringLiteral("<table width=\"100%\" height=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr>"
                       "<td align=\"right\" valign=\"middle\"><img src=\"%1\"></td>"
                       "<td valign=\"middle\"><font color=\"white\">%2</font></td>"
                       "</tr></table>")
            .arg(image, numbers));
    // Minimum and maximum are both set, so the label is exactly text plus icon plus 30: with text
    // 80 pixels wide and a 16-pixel icon, 126.
    const int width = sizeLabel->fontMetrics().horizontalAdvance(numbers) + PanelStyle::imageSize(image).width() + 30;
    sizeLabel->setMinimumWidth(width);
    sizeLabel->setMaximumWidth(width);
}

void CropSelection::placeSizeLabel()
{
    sizeLabel->move(CropGeometry::sizeLabelPos(selection.normalized(), sizeLabel->height()));
}

void CropSelection::paint(QPainter &painter) const
{
    const QRect whole = overlay->rect();
    // With no screenshot nothing is drawn under the dimming but what the overlay already shows.
    if (!screenshot.isNull())
        painter.drawPixmap(whole, screenshot);
    // Idle means no area: the whole overlay is dimmed. Every other state, including those set from
    // outside, paints the area.
    if (m_state == CropIdle) {
        painter.fillRect(whole, dim);
        return;
    }
    paintArea(painter);
}

void CropSelection::paintArea(QPainter &painter) const
{
    const QRect r = selection.normalized();
    const QVector<QRectF> bands = CropGeometry::dimBands(r, overlay->size());
    for (const QRectF &band : bands)
        painter.fillRect(band, dim);

    // Black under white dashes, so the frame shows on light and dark content.
    QPen plain(Qt::black);
    plain.setWidth(0); // cosmetic: one device pixel
    painter.setPen(plain);
    painter.drawRect(r);
    // White dashes drawn over the one-pixel black frame just drawn, on the same rectangle.
    QPen dashed(Qt::white, CropGeometry::frameWidth, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    dashed.setDashPattern({3, 4});
    painter.setPen(dashed);
    painter.drawRect(r);

    QPen handlePen(Qt::white);
    handlePen.setWidth(0);
    painter.setPen(handlePen);
    // Each handle is a white outline with a black fill one pixel inside it, so it shows on any
    // background.
    for (auto it = handleRects.cbegin(); it != handleRects.cend(); ++it) {
        painter.drawRect(it.value());
        painter.fillRect(it.value().adjusted(1, 1, -1, -1), Qt::black);
    }
}
