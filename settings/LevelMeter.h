#pragma once

#include <QWidget>

// A horizontal bar showing a sound level on a decibel scale: green for
// ordinary levels, yellow close to full scale, red where the sound clips.
class LevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    // `level`: the absolute peak, 1.0 being full scale.
    void setLevel(double level);
    double level() const { return m_level; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_level = 0.0;
};
