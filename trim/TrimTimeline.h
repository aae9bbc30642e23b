#pragma once

#include <QVector>
#include <QWidget>

#include <cstdint>

// The trim window's timeline: the recording's length with a start and an
// end handle that snap to the frames' times, the kept range between them
// highlighted and the player's position as a line. Dragging a handle moves
// it; a click elsewhere asks the player to go there.
class TrimTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit TrimTimeline(QWidget *parent = nullptr);

    // The frames' times (µs, ascending) and where the last one ends. Both
    // handles go to the ends.
    void setFrames(const QVector<int64_t> &framesUs, int64_t durationUs);
    // Snapped: the start to a frame, the end to where a frame stops; the
    // start stays before the end.
    void setRange(int64_t startUs, int64_t endUs);
    void setPosition(int64_t us);
    int64_t startUs() const { return m_startUs; }
    int64_t endUs() const { return m_endUs; }
    // Where on the widget a time is drawn (tests drive the handles by it).
    int xOf(int64_t us) const;

    QSize sizeHint() const override;

signals:
    void rangeChanged(qint64 startUs, qint64 endUs);
    void seekRequested(qint64 us);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Handle { None, Start, End };
    int64_t usAt(int x) const;
    QRect grooveRect() const;
    QRect handleRect(int64_t us) const;
    void moveHandle(Handle handle, int x);

    QVector<int64_t> m_frames;
    int64_t m_durationUs = 0;
    int64_t m_startUs = 0;
    int64_t m_endUs = 0;
    int64_t m_positionUs = 0;
    Handle m_dragging = Handle::None;
};
