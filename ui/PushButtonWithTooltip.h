#pragma once

#include <QPushButton>
#include <QString>

// A push button whose tooltip follows the pointer: it shows `tooltipText` at
// once on every mouse move over the button, without waiting for the pointer
// to rest. Create it with Qt::WA_MouseTracking on so moves arrive without a
// button held. An empty `tooltipText` hides any tooltip.
class PushButtonWithTooltip : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButtonWithTooltip(QWidget *parent = nullptr);

    QString tooltipText;

    // Gives every such button under `root` (itself included) its tooltip as
    // the name screen readers and other accessibility clients read: the
    // buttons show only an image. Call it after setting the tooltips.
    static void nameAfterTooltips(QWidget *root);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};
