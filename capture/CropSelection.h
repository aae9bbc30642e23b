#pragma once

#include "CropGeometry.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <functional>

class QLabel;
class QMouseEvent;
class QPainter;
class QWidget;

// The area the user draws on the overlay: the mouse state machine that
// draws, moves and resizes it, the hint and size labels, the cursor shapes
// and the painting of the dimmed screenshot with the area's frame and
// handles. The rules themselves are CropGeometry's; this class keeps the
// state between events and applies them to the overlay widget it is given,
// whose children the two labels are.
class CropSelection : public QObject
{
    Q_OBJECT
public:
    explicit CropSelection(QWidget *overlay);

    CropState state() const { return m_state; }
    // The overlay's recording and finished states are set from outside;
    // the selection treats them as "no drawing under way".
    void setState(CropState state) { m_state = state; }
    // As drawn; readers normalize it.
    QRect rawSelection() const { return selection; }
    QRect area() const { return selection.normalized(); }
    bool hasArea() const;
    const QColor &dimColor() const { return dim; }

    void setScreenshot(const QPixmap &picture) { screenshot = picture; }
    // What the size label shows for an area: the size that will be
    // recorded, which the overlay knows from where the pictures come from.
    void setRecordedSizeRule(std::function<QSize(const QRect &)> rule) { recordedSize = std::move(rule); }
    // A panel on the overlay: over it the pointer is an arrow, not a move.
    void setPanelOnArea(const QWidget *panel) { panelOnArea = panel; }

    // No area, idle, labels hidden, the cursor position taken afresh.
    void clear();
    // `area` drawn and chosen as if the user had just drawn it, without
    // areaChosen(): the caller shows what goes with it.
    void offer(const QRect &area);
    void showHintAtCursor();
    void hideHint();
    void retranslate();

    void press(const QMouseEvent *event);
    void move(const QMouseEvent *event);
    void release();
    void paint(QPainter &painter) const;

signals:
    // The left button went down: whatever sat under the area steps aside.
    void editingStarted();
    // A drawing, move or resize ended with an area.
    void areaChosen();

private:
    QPoint eventPos(const QMouseEvent *event) const;
    void buildHintLabel();
    void buildSizeLabel();
    // A press while an area exists: grab it to move, a handle to resize, or
    // (outside both) start again without one.
    void pressOnArea();
    void dragTo(QPoint pos);
    void updateHandles();
    // Schedules a repaint of what a change of the selection from `before`
    // to the current one touches.
    void updateChangedArea(const QRect &before);
    void updateCursorShape();
    void updateSizeLabel();
    void placeSizeLabel();
    void paintArea(QPainter &painter) const;

    QWidget *overlay;
    QLabel *hintLabel = nullptr;
    QLabel *sizeLabel = nullptr;
    const QWidget *panelOnArea = nullptr;
    std::function<QSize(const QRect &)> recordedSize;

    CropState m_state = CropIdle;
    QRect selection;
    QPoint pressPos;
    QPoint cursorPos;
    QPoint moveOrigin;
    QPoint moveLimit;
    HandleRects handleRects;
    CropHandle activeHandle = HandleTopLeft;
    QRect resizeStartRect;
    QPixmap screenshot;
    QColor dim {0, 0, 0, 127};
};
