#pragma once

#include <QWidget>

// The dashed frame left on screen around the area while it is recorded. It is
// a window of its own, three pixels wider and higher than the area, and draws
// its lines one pixel inside its edges, i.e. just outside the recorded pixels.
class RecordRect : public QWidget
{
public:
    RecordRect();

protected:
    void paintEvent(QPaintEvent *event) override;
};
