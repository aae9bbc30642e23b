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

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};
