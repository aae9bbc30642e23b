#pragma once

#include <QColor>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// A one-line message in a dark rounded box that fades in, stays, fades out
// and hides itself within two seconds. Where it appears is the owner's
// choice; it never takes the keyboard focus and never shows in the taskbar.
class PopupNotify : public QWidget
{
    Q_OBJECT

public:
    // Length of one notification, fade-in and fade-out included.
    static constexpr int durationMs = 2000;

    explicit PopupNotify(QWidget* parent = nullptr);
    ~PopupNotify() override;

    // Sets the text and fits the box to it; does not show the popup.
    void setText(const QString& text);
    QString text() const;
    // Shows the popup and starts the fade from transparent; a call while it
    // is up starts both the fade and the two seconds again.
    virtual void showPopup();
    // Shows the text as an offer to click, fully visible, for offerMs or
    // until clicked.
    void showOffer();
    // How long an offer stays, in milliseconds: long enough to reach it with
    // the mouse after noticing it.
    static constexpr int offerMs = 20000;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* label = nullptr;
    QHBoxLayout* layout = nullptr;
    QTimer timer;
    QPropertyAnimation animation;
    QColor backgroundColor;
    // Wayland desktops set no opacity on a client's window (Qt warns at
    // every step): there the popup appears and disappears without a fade.
    bool fades = true;
};
