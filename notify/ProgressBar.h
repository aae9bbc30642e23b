#pragma once

#include <QProgressBar>

// The upload bar: a grey rounded frame filled from the left with a two-tone
// orange, darker above the middle and lighter below. No text, no chunks.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // Width in pixels of the fill for `value` of `maximum` inside an inner
    // area `innerWidth` wide, truncated (33 of 100 in 294 is 97).
    static int fillWidth(int value, int maximum, int innerWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
};
