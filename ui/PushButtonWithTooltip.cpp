#include "PushButtonWithTooltip.h"

#include <QMouseEvent>
#include <QToolTip>

PushButtonWithTooltip::PushButtonWithTooltip(QWidget *parent)
    : QPushButton(parent)
{
}

void PushButtonWithTooltip::mouseMoveEvent(QMouseEvent *event)
{
    // Qt keeps a tip whose text has not changed where it is, unless it is
    // bound to a rectangle the pointer has left. A one-pixel rectangle under
    // the pointer makes every move count, so the tip follows the pointer.
    const QPoint global = event->globalPosition().toPoint();
    QToolTip::showText(global, tooltipText, this, QRect(mapFromGlobal(global), QSize(1, 1)));
}

void PushButtonWithTooltip::nameAfterTooltips(QWidget *root)
{
    QList<PushButtonWithTooltip *> buttons = root->findChildren<PushButtonWithTooltip *>();
    if (auto *self = qobject_cast<PushButtonWithTooltip *>(root))
        buttons.append(self);
    for (PushButtonWithTooltip *button : buttons)
        button->setAccessibleName(button->tooltipText);
}
