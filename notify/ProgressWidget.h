#pragma once

#include <QWidget>

class ProgressBar;
class QLabel;

// The upload progress window: "Loading, please wait...", the bar and the
// percentage on a white, slightly transparent rounded panel. It only shows
// the values it is given; its owner shows, places and hides it. It never
// takes the keyboard focus and never shows in the taskbar.
class ProgressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWidget(QWidget* parent = nullptr);

    int value() const;
    QString percentText() const;

public slots:
    // Values outside 0 to 100 are ignored.
    void setValue(int value);
    // One step of a demonstration run: up by one, from 100 back to 0.
    void testTimer();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void progressChanged(int value);

private:
    QWidget* makeCentredRow(QLabel* label);

    QWidget* frame = nullptr;
    ProgressBar* progressBar = nullptr;
    QLabel* percentLabel = nullptr;
    QLabel* textLabel = nullptr;
};
