#pragma once

#include "SnapGeometry.h"

#include <QMap>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPropertyAnimation;

// The floating record button: a frameless, always-on-top helper window that
// shows one image and docks half hidden at an edge of the screen. Hovering
// slides it fully out, leaving slides it back; a click asks for a recording
// (clicked()); a drag moves it, and on release it slides to the nearest edge.
// Its right-click menu asks the application to hide or show it
// (onShowHide()); the button never hides itself.
//
// The window's size is always the size of the current image, taken from the
// loaded pixmap. The rules for edges and positions are in SnapGeometry.
class SnapshotButton : public QWidget
{
    Q_OBJECT

public:
    using State = SnapGeometry::State;

    SnapshotButton();
    ~SnapshotButton() override;

    State currentState() const { return state; }
    // Shows the image of `s` and, unless `s` is the pressed twin of the
    // current image, takes its size.
    void setState(State s);
    // Puts the window at `p` and works out where it rests fully shown and
    // half hidden there.
    void placeAt(const QPoint& p);
    // Slides the window to the nearest edge, or to the right edge when asked.
    void dockToEdge(bool toRight);

    // The slides, so a caller can watch or drive them.
    QAbstractAnimation& minimizeAnimation() { return minimizeGroup; }
    QAbstractAnimation& restoreAnimation() { return restoreGroup; }
    QAbstractAnimation& dockingAnimation();
    // The half-hiding that follows the end of a docking slide.
    const QTimer& halfHideTimer() const { return minimizeTimer; }

    // Makes the right-click menu carry `entries` (another menu's actions, so
    // their texts and states stay that menu's), with the button's own
    // show/hide entry in the place of `ownEntrysPlace`. Where the desktop
    // has no tray, this menu is one of the ways to reach the program.
    void setMenuEntries(const QList<QAction*>& entries, const QAction* ownEntrysPlace);

    // Steps out of the way while the screen is captured, and back. Where the
    // desktop places windows itself and gives every newly shown one the
    // keyboard (Wayland), the window stays mapped, empty and taking no
    // input, so coming back neither takes the keyboard from the user's
    // application nor lands somewhere else; elsewhere it hides and shows.
    void stepAside();
    void comeBack();
    bool isAside() const { return aside; }

signals:
    void clicked();
    void onShowHide(bool checked = false);
    // The right-click menu is about to open.
    void menuAboutToShow();

public slots:
    // Slides to the half-hidden geometry, from wherever the window is now.
    void minimize();
    // Slides to the fully shown geometry, from wherever the window is now.
    void restore();
    // Checks the menu entry and shows the window.
    void show();

private slots:
    void showContextMenu(const QPoint& pos);
    void onMovingAnimationFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createContextMenu();
    void loadImages();
    void createAnimations();
    void applyStateGeometry(State s);
    void startDrag();
    void retranslate();
    QRect screenGeometry() const;
    QRect availableGeometry() const;

    State state = SnapGeometry::NoState;
    // The docked image to show when the docking slide ends.
    State pendingState = SnapGeometry::NoState;
    QMap<State, QPixmap> pixmaps;
    QMenu menu;
    QAction* showAction = nullptr; // child of menu
    QLabel* label = nullptr; // child of this: shows the image
    bool moved = false; // the press became a drag
    bool pressed = false; // the left button is down on the button
    QPoint lastGlobalPos;
    QSize halfHidden; // window size when half hidden
    QSize full; // size of the current image and the window
    SnapGeometry::Resting resting;

    // Duration of the hover slides in and out, in milliseconds: quick enough
    // to follow the pointer, slow enough to be seen as a slide.
    static constexpr int animationDuration = 250;
    // Duration of the slide to an edge after a drag, in milliseconds.
    static constexpr int dockingDuration = 500;

    QParallelAnimationGroup minimizeGroup;
    QPropertyAnimation* minimizeMaxSizeAnimation = nullptr; // owned by minimizeGroup
    QPropertyAnimation* minimizeMinSizeAnimation = nullptr;
    QPropertyAnimation* minimizePosAnimation = nullptr;
    QParallelAnimationGroup restoreGroup;
    QPropertyAnimation* restoreMaxSizeAnimation = nullptr; // owned by restoreGroup
    QPropertyAnimation* restoreMinSizeAnimation = nullptr;
    QPropertyAnimation* restorePosAnimation = nullptr;
    std::unique_ptr<QPropertyAnimation> movingAnimation;
    // Half hides the button a quarter of a second after it docked.
    QTimer minimizeTimer;
    // Mapped but empty and without input (stepAside on Wayland).
    bool aside = false;
};
