#include "RecordingStage.h"

#include "FullScreenOn.h"

#include <QEvent>
#include <QRegion>

RecordingStage::RecordingStage()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("RecordingStage"));
    // The recorded pixels lie under this window: they must stay the
    // desktop's own.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
}

void RecordingStage::adopt(QWidget *child)
{
    child->setParent(this, Qt::Widget);
    child->installEventFilter(this);
    adopted.append(child);
}

void RecordingStage::showOn(const QRect &monitor)
{
    followChildren();
    showFullScreenOn(this, monitor);
}

bool RecordingStage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        followChildren();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingStage::followChildren()
{
    QRegion takesPointer;
    for (const QPointer<QWidget> &child : qAsConst(adopted)) {
        if (!child || !child->isVisibleTo(this))
            continue;
        // A masked child (the frame) shows only its mask; the stage's mask
        // also limits what is painted.
        const QRegion shown = child->mask().isEmpty() ? QRegion(child->rect()) : child->mask();
        takesPointer += shown.translated(child->pos());
    }
    if (takesPointer.isEmpty()) {
        // Nothing left to show: an empty mask would mean "no mask", a
        // full-screen window catching every click.
        if (isVisible())
            hide();
        return;
    }
    setMask(takesPointer);
}
