/*
 * Draws the timeline and turns mouse input into handle moves. Times map linearly onto the groove,
 * the middle third of the widget's height inset by the margin at each end: xOf turns a time into a
 * pixel and usAt turns a pixel back. Every change of the range goes through setRange, which snaps
 * both ends, refuses an end not after the start, repaints and emits rangeChanged. setFrames has to
 * come first: until it does, setRange does nothing.
 */
#include "TrimTimeline.h"

#include "TrimTimes.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Pixels: the handles' width and the margin that keeps them inside the
// widget at both ends; a handle is grabbed within its width.
constexpr int kHandleWidth = 10;
constexpr int kMargin = kHandleWidth;
// Pixels: tall enough to grab a handle, wide enough that a frame of a
// minute's recording is a few pixels (480 px over 1200 frames).
constexpr int kHeight = 36;
constexpr int kPreferredWidth = 480;

} // namespace

TrimTimeline::TrimTimeline(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TrimTimeline::sizeHint() const { return QSize(kPreferredWidth, kHeight); }

void TrimTimeline::setFrames(const QVector<int64_t> &framesUs, int64_t durationUs)
{
    m_frames = framesUs;
    m_durationUs = durationUs;
    // The start lands on the frame nearest zero, and the end on the stop nearest the duration,
    // which is the duration itself. The signal goes out even when nothing moved, so the window
    // shows the times at once.
    m_startUs = trim::snapStart(m_frames, 0);
    m_endUs = trim::snapEnd(m_frames, m_durationUs, m_durationUs);
    update();
    emit rangeChanged(m_startUs, m_endUs);
}

void TrimTimeline::setRange(int64_t startUs, int64_t endUs)
{
    if (m_frames.isEmpty())
        return;
    const int64_t start = trim::snapStart(m_frames, startUs);
    const int64_t end = trim::snapEnd(m_frames, m_durationUs, endUs);
    // A drag onto or past the other handle snaps both to the same time or crosses them, so the
    // range stays as it was and the handle stops at the last valid place.
    if (end <= start)
        return;
    m_startUs = start;
    m_endUs = end;
    update();
    emit rangeChanged(m_startUs, m_endUs);
}

void TrimTimeline::setPosition(int64_t us)
{
    m_positionUs = us;
    update();
}

QRect TrimTimeline::grooveRect() const { return rect().adjusted(kMargin, height() / 3, -kMargin, -height() / 3); }

int TrimTimeline::xOf(int64_t us) const
{
    const QRect groove = grooveRect();
    if (m_durationUs <= 0)
        return groove.left();
    // Example: a 480 px widget gives a 460 px groove, so 30 s of a 60 s recording is drawn 230 px
    // right of the groove's left edge.
    return groove.left() + int(double(us) * groove.width() / double(m_durationUs));
}

int64_t TrimTimeline::usAt(int x) const
{
    const QRect groove = grooveRect();
    // The max keeps a widget narrower than its margins from dividing by zero, and the clamp turns
    // a press left or right of the groove into 0 or the duration.
    const double fraction = std::clamp(double(x - groove.left()) / std::max(1, groove.width()), 0.0, 1.0);
    return int64_t(fraction * double(m_durationUs));
}

QRect TrimTimeline::handleRect(int64_t us) const
{
    return QRect(xOf(us) - kHandleWidth / 2, 2, kHandleWidth, height() - 4);
}

void TrimTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect groove = grooveRect();
    p.fillRect(groove, palette().color(QPalette::Mid));
    p.fillRect(QRect(QPoint(xOf(m_startUs), groove.top()), QPoint(xOf(m_endUs), groove.bottom())),
               palette().color(QPalette::Highlight));
    p.setPen(QPen(palette().color(QPalette::Text), 2));
    p.drawLine(xOf(m_positionUs), 0, xOf(m_positionUs), height());
    for (const int64_t us : {m_startUs, m_endUs}) {
        p.setPen(palette().color(QPalette::Shadow));
        p.setBrush(palette().color(QPalette::Button));
        p.drawRoundedRect(handleRect(us), 3, 3);
    }
}

void TrimTimeline::mousePressEvent(QMouseEvent *event)
{
    // With both handles at x 200, a press at x 203 grabs the end (203 >= 199) and one at x 197
    // grabs the start.
    const QPoint at = event->position().toPoint();
    // Where the handles overlap, the one that can move that way is taken.
    if (handleRect(m_endUs).contains(at) && at.x() >= xOf(m_endUs) - 1)
        m_dragging = Handle::End;
    else if (handleRect(m_startUs).contains(at))
        m_dragging = Handle::Start;
    else if (handleRect(m_endUs).contains(at))
        m_dragging = Handle::End;
    else
        emit seekRequested(usAt(at.x()));
}

void TrimTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging != Handle::None)
        moveHandle(m_dragging, event->position().toPoint().x());
}

void TrimTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    // The release applies the last position once more before the drag ends.
    if (m_dragging != Handle::None)
        moveHandle(m_dragging, event->position().toPoint().x());
    m_dragging = Handle::None;
}

void TrimTimeline::moveHandle(Handle handle, int x)
{
    const int64_t us = usAt(x);
    // The other end is passed on unchanged, and setRange may still refuse the move.
    if (handle == Handle::Start)
        setRange(us, m_endUs);
    else
        setRange(m_startUs, us);
}
