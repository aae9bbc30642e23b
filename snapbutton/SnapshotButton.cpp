/*
 * Implements a floating, frameless, always-on-top record button whose image is a QLabel filling
 * the window; the State picks both the image and the window's size. A press shows the pressed
 * twin, and a release without movement shows the plain image again and emits clicked(). A drag
 * switches to the moving image, follows the pointer and, on release, slides with movingAnimation
 * to the edge SnapGeometry chooses. When that slide ends, the docked image is set, the window is
 * placed flush and, after a short delay, it shrinks to half hidden; entering the window restores
 * it, and leaving hides half again. A context menu carries a checkable show/hide entry whose start
 * value comes from QSettings.
 */
#include "SnapshotButton.h"

#include "FloatingWindow.h"

#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>

using namespace SnapGeometry;

namespace {

// Where each slide is going; off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcSnapButton, "vidlark.snapbutton", QtInfoMsg)

const QString showSnapButtonKey = QStringLiteral("Show snap button");

// How long the button stays fully shown after it docked, in milliseconds,
// before it hides half of itself: long enough to see where it landed.
constexpr int halfHideDelayMs = 250;

// Every State except NoState has an image here.
const QMap<State, QString>& imagePaths()
{
    static const QMap<State, QString> paths {
        {Top, QStringLiteral(":/Resources/SnapButton/top.png")},
        {TopPressed, QStringLiteral(":/Resources/SnapButton/top_pressed.png")},
        {Right, QStringLiteral(":/Resources/SnapButton/right.png")},
        {RightPressed, QStringLiteral(":/Resources/SnapButton/right_pressed.png")},
        {Bottom, QStringLiteral(":/Resources/SnapButton/bottom.png")},
        {BottomPressed, QStringLiteral(":/Resources/SnapButton/bottom_pressed.png")},
        {Left, QStringLiteral(":/Resources/SnapButton/left.png")},
        {LeftPressed, QStringLiteral(":/Resources/SnapButton/left_pressed.png")},
        {Moving, QStringLiteral(":/Resources/SnapButton/moving.png")},
    };
    return paths;
}

QPropertyAnimation* createAnimation(QObject* target, const QByteArray& property, int durationMs, const QVariant& start,
                                    const QVariant& end, QEasingCurve::Type easing)
{
    auto* animation = new QPropertyAnimation(target, property);
    animation->setDuration(durationMs);
    animation->setStartValue(start);
    animation->setEndValue(end);
    animation->setEasingCurve(easing);
    return animation;
}

// Points a position slide at the window or at the image inside it.
void aimPositionSlide(QPropertyAnimation* slide, QObject* target, QPoint from, QPoint to)
{
    // The same animation moves either the window (SlideWindow) or the label (SlideImage), so the
    // target is set again together with the values on each run.
    slide->setTargetObject(target);
    slide->setStartValue(from);
    slide->setEndValue(to);
}

} // namespace

SnapshotButton::SnapshotButton()
    : QWidget(nullptr)
{
    // The second call adds the stay-on-top hint to the flags just set.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    FloatingWindow::setUp(this);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_AlwaysShowToolTips, true);
    // Mouse tracking delivers moves without a button held, which mouseMoveEvent() uses to reset
    // the cursor.
    setAttribute(Qt::WA_MouseTracking, true);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("SnapshotButtonImage"));
    label->setCursor(Qt::PointingHandCursor);

    // Order matters: retranslate() below writes to the label and to showAction, so both must be
    // created before it runs.
    createContextMenu();
    loadImages();
    createAnimations();

    minimizeTimer.setSingleShot(true);
    minimizeTimer.setInterval(halfHideDelayMs);
    connect(&minimizeTimer, &QTimer::timeout, this, &SnapshotButton::minimize);

    // The source texts at once; an installed translation replaces them
    // through the language-change event.
    retranslate();
}

SnapshotButton::~SnapshotButton()
{
    // clear() deletes the size and position animations the groups hold; movingAnimation is owned
    // separately.
    minimizeGroup.clear();
    restoreGroup.clear();
}

void SnapshotButton::createContextMenu()
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &SnapshotButton::showContextMenu);

    menu.setObjectName(QStringLiteral("SnapshotButtonMenu"));
    showAction = new QAction(&menu);
    showAction->setObjectName(QStringLiteral("SnapshotShowHideAction"));
    showAction->setCheckable(true);
    // The entry's check starts from the stored setting, and is false when the key is absent.
    showAction->setChecked(QSettings().value(showSnapButtonKey, false).toBool());
    connect(showAction, &QAction::triggered, this, &SnapshotButton::onShowHide);
    menu.addAction(showAction);
    connect(&menu, &QMenu::aboutToShow, this, &SnapshotButton::menuAboutToShow);
}

void SnapshotButton::setMenuEntries(const QList<QAction*>& entries, const QAction* ownEntrysPlace)
{
    // Not clear(): that would delete the own entry, which the menu owns.
    for (QAction* action : menu.actions())
        menu.removeAction(action);
    bool ownPlaced = false;
    for (QAction* action : entries) {
        ownPlaced = ownPlaced || action == ownEntrysPlace;
        // Example: entries A, P, B with P as ownEntrysPlace give A, the show/hide entry, B;
        // without P, the show/hide entry is appended last. P itself is never added.
        menu.addAction(action == ownEntrysPlace ? showAction : action);
    }
    if (!ownPlaced)
        menu.addAction(showAction);
}

void SnapshotButton::loadImages()
{
    const QMap<State, QString>& paths = imagePaths();
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        pixmaps.insert(it.key(), QPixmap(it.value()));
}

void SnapshotButton::createAnimations()
{
    const auto ease = QEasingCurve::OutQuad;
    // The start and end values given here are placeholders; minimize(), restore() and dockToEdge()
    // set the real ones before each run.
    minimizeMaxSizeAnimation = createAnimation(this, "maximumSize", animationDuration, QSize(), QSize(), ease);
    minimizeMinSizeAnimation = createAnimation(this, "minimumSize", animationDuration, QSize(), QSize(), ease);
    minimizePosAnimation = createAnimation(this, "pos", animationDuration, QPoint(), QPoint(), ease);
    // A window never grows past its maximum size nor shrinks below its
    // minimum: shrinking lowers the minimum first, growing raises the
    // maximum first, so that every step of a slide takes effect at once and
    // the last one lands exactly on the target size.
    minimizeGroup.addAnimation(minimizeMinSizeAnimation);
    minimizeGroup.addAnimation(minimizeMaxSizeAnimation);
    minimizeGroup.addAnimation(minimizePosAnimation);

    restoreMaxSizeAnimation = createAnimation(this, "maximumSize", animationDuration, QSize(), QSize(), ease);
    restoreMinSizeAnimation = createAnimation(this, "minimumSize", animationDuration, QSize(), QSize(), ease);
    restorePosAnimation = createAnimation(this, "pos", animationDuration, QPoint(), QPoint(), ease);
    restoreGroup.addAnimation(restoreMaxSizeAnimation);
    restoreGroup.addAnimation(restoreMinSizeAnimation);
    restoreGroup.addAnimation(restorePosAnimation);

    // movingAnimation belongs to neither group, so stopping a group never stops a docking slide.
    movingAnimation.reset(createAnimation(this, "pos", dockingDuration, pos(), pos(), QEasingCurve::InCubic));
    connect(movingAnimation.get(), &QAbstractAnimation::finished, this, &SnapshotButton::onMovingAnimationFinished);
}

QAbstractAnimation& SnapshotButton::dockingAnimation() { return *movingAnimation; }

QRect SnapshotButton::screenGeometry() const
{
    const QScreen* s = screen();
    // With no screen the rect is empty, and nearestEdge() and edgePosition() work on it like on
    // any other rect.
    return s ? s->geometry() : QRect();
}

QRect SnapshotButton::availableGeometry() const
{
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect();
}

void SnapshotButton::setState(State s)
{
    if (s == state)
        return;
    // A state and its pressed twin have images of the same size, so switching between them keeps
    // the window size, the half-hidden size and the label geometry; any other change recomputes
    // all three.
    if (!arePressedTwins(state, s))
        applyStateGeometry(s);
    state = s;
    label->setPixmap(pixmaps.value(s));
}

void SnapshotButton::applyStateGeometry(State s)
{
    full = pixmaps.value(s).size();
    label->setGeometry(QRect(QPoint(0, 0), full));
    // For Moving, the half-hidden size of the last docked state is kept.
    halfHidden = halfHiddenSize(s, full, halfHidden);
    // The minimum first: a window larger than its maximum keeps its minimum.
    setMinimumSize(full);
    setMaximumSize(full);
}

void SnapshotButton::placeAt(const QPoint& p)
{
    // resting is computed from the state shown now, so setState() must have run first.
    adjustSize();
    resting = restingGeometry(state, p, full, halfHidden);
    move(p);
}

void SnapshotButton::dockToEdge(bool toRight)
{
    const QRect screenRect = screenGeometry();
    // pendingState is applied only when the slide finishes, so the window keeps the moving image
    // and its width during the slide; that width is what edgePosition() uses for the left edge.
    const Edge edge = toRight ? EdgeRight : nearestEdge(geometry().center(), screenRect);
    qCDebug(lcSnapButton) << "Point:" << geometry().center() << screenRect;
    pendingState = dockedState(edge);
    const QPoint target = edgePosition(edge, pos(), availableGeometry(), pixmaps.value(pendingState).size(), width());
    qCDebug(lcSnapButton) << "Move to:" << target;

    // Stopped and re-aimed from the current position, so a new release during a slide starts a
    // fresh slide from where the window is.
    movingAnimation->stop();
    movingAnimation->setStartValue(pos());
    movingAnimation->setEndValue(target);
    movingAnimation->start();
}

void SnapshotButton::onMovingAnimationFinished()
{
    setState(pendingState);
    // Top and left slides end away from the edge and are moved flush here; the resting geometry is
    // then taken from this final position.
    placeAt(dockedPosition(pendingState, pos(), availableGeometry()));
    minimizeTimer.start();
}

void SnapshotButton::minimize()
{
    // Both groups stop first so a restore still running cannot fight this slide, and the sizes
    // start from the current size, wherever the last slide stopped.
    restoreGroup.stop();
    minimizeGroup.stop();
    minimizeMaxSizeAnimation->setStartValue(size());
    minimizeMaxSizeAnimation->setEndValue(halfHidden);
    minimizeMinSizeAnimation->setStartValue(size());
    minimizeMinSizeAnimation->setEndValue(halfHidden);
    switch (hideMethod(state)) {
    case SlideImage:
        aimPositionSlide(minimizePosAnimation, label, label->pos(), resting.labelMinimizedPos);
        break;
    case SlideWindow:
        aimPositionSlide(minimizePosAnimation, this, pos(), resting.minimizedPos);
        break;
    case HideNothing:
        break;
    }
    // KeepWhenStopped keeps the group and its animations for the next run.
    minimizeGroup.start(QAbstractAnimation::KeepWhenStopped);
}

void SnapshotButton::restore()
{
    // Mirrors minimize(): it slides from the current size and position back to the full size and
    // the fully shown positions.
    minimizeGroup.stop();
    restoreGroup.stop();
    restoreMaxSizeAnimation->setStartValue(size());
    restoreMaxSizeAnimation->setEndValue(full);
    restoreMinSizeAnimation->setStartValue(size());
    restoreMinSizeAnimation->setEndValue(full);
    switch (hideMethod(state)) {
    case SlideImage:
        aimPositionSlide(restorePosAnimation, label, label->pos(), resting.labelNormalPos);
        break;
    case SlideWindow:
        aimPositionSlide(restorePosAnimation, this, pos(), resting.normalPos);
        break;
    case HideNothing:
        break;
    }
    restoreGroup.start(QAbstractAnimation::KeepWhenStopped);
}

void SnapshotButton::show()
{
    // The menu entry is checked whether the window is shown fresh or comes back from being aside.
    showAction->setChecked(true);
    if (aside) {
        comeBack();
        return;
    }
    QWidget::show();
}

void SnapshotButton::stepAside()
{
    // Off Wayland, stepping aside is a plain hide; on Wayland the window stays, and
    // FloatingWindow::setAside() is asked to set it aside, once per visible period.
    if (!FloatingWindow::onWayland()) {
        hide();
        return;
    }
    if (!isVisible() || aside)
        return;
    aside = true;
    FloatingWindow::setAside(this, label, true);
}

void SnapshotButton::comeBack()
{
    if (!aside) {
        // show() finds aside false and goes straight to QWidget::show(), so the two methods do not
        // call each other in a loop.
        show();
        return;
    }
    aside = false;
    FloatingWindow::setAside(this, label, false);
}

void SnapshotButton::showContextMenu(const QPoint& pos) { menu.exec(mapToGlobal(pos)); }

void SnapshotButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The global position is the base for the drag's deltas in mouseMoveEvent().
    lastGlobalPos = event->globalPosition().toPoint();
    pressed = true;
    // If the press comes during a docking slide, the state is Moving, whose twin is Moving, so the
    // image stays.
    setState(pressedTwin(state));
}

// The first move with the button held turns the press into a drag: whatever
// was sliding stops, so nothing pulls the window away from the pointer, and
// the button shows its moving image centred on the pointer.
void SnapshotButton::startDrag()
{
    minimizeTimer.stop();
    minimizeGroup.stop();
    restoreGroup.stop();
    movingAnimation->stop();
    // A drag begun during a docking slide already shows the moving image, so the slide is only
    // stopped and the window is left where it is.
    if (state == Moving)
        return;
    setState(Moving);
    // Centres the moving image on the pointer, since full is now the moving image's size. Example:
    // with a 48x48 image and the pointer at (500,300), the window goes to (476,276).
    move(lastGlobalPos - QPoint(full.width() / 2, full.height() / 2));
    setCursor(Qt::SizeAllCursor);
}

void SnapshotButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // moved is set only after the first move, so startDrag() runs once per drag.
    if (!moved)
        startDrag();
    const QPoint global = event->globalPosition().toPoint();
    // Moves by the pointer's delta since the last event, keeping the offset that startDrag() set
    // up.
    move(pos() + (global - lastGlobalPos));
    lastGlobalPos = global;
    moved = true;
}

void SnapshotButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    pressed = false;
    if (!moved) {
        // A press without a move: the twin of the pressed image is the plain one again.
        setState(pressedTwin(state));
        emit clicked();
        return;
    }
    moved = false;
    // Only a drag docks; a plain click never moves the window.
    dockToEdge(false);
}

void SnapshotButton::enterEvent(QEnterEvent* event)
{
    // No half-hiding or restoring while the state is Moving, that is, during a drag or a docking
    // slide; leaving follows the same rule.
    if (state != Moving)
        restore();
    QWidget::enterEvent(event);
}

void SnapshotButton::leaveEvent(QEvent* event)
{
    if (state != Moving)
        minimize();
    QWidget::leaveEvent(event);
}

void SnapshotButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SnapshotButton::retranslate()
{
    label->setToolTip(tr("Press to record video"));
    showAction->setText(tr("Show/hide record button"));
}
