#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

// A see-through, full-screen window on the recorded monitor that carries the
// recording's frame and panels as its own children. Where a program cannot
// place its windows (Wayland), this is the only way to keep them exactly
// outside the recorded area: their places are counted inside this window,
// which the desktop puts over the whole monitor. Only the children take the
// pointer; everywhere else it reaches the windows underneath.
//
// The stage hides itself once none of its children shows any more.
class RecordingStage : public QWidget
{
public:
    RecordingStage();

    // Makes `child` a child of the stage. The caller keeps owning it and
    // must destroy it before the stage.
    void adopt(QWidget *child);
    // Covers the monitor with the global logical geometry `monitor`.
    void showOn(const QRect &monitor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followChildren();

    QList<QPointer<QWidget>> adopted;
};
