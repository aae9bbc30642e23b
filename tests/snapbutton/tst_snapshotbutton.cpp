// The record button as a widget, offscreen: its images and sizes, click and
// drag, docking at each side, and the slides in and out driven to chosen
// points in time (never by waiting).
#include "../app/TestHome.h"

#include "SnapshotButton.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>

#include <memory>

using namespace SnapGeometry;

// Lets the data tables carry State values in a column.
Q_DECLARE_METATYPE(SnapGeometry::State)

namespace {

// Sizes are read from the shipped images. A missing resource gives a null pixmap with an empty
// size, which the check in statesTakeTheirImageSizes catches.
QSize imageSize(const char* name)
{
    return QPixmap(QStringLiteral(":/Resources/SnapButton/%1.png").arg(QLatin1String(name))).size();
}

// Expected positions are derived from the primary screen's available area, so the rows hold
// whatever size the offscreen screen reports.
QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

class TestSnapshotButton : public QObject
{
    Q_OBJECT

private slots:
    // Clearing the default settings keeps a stored show/hide choice from one test from reaching
    // the next button.
    void init();
    void cleanup();

    void statesTakeTheirImageSizes_data();
    void statesTakeTheirImageSizes();
    void docksThenHidesHalfAndComesBackExactly_data();
    void docksThenHidesHalfAndComesBackExactly();
    void restoreInterruptingMinimizeContinuesFromThere_data();
    void restoreInterruptingMinimizeContinuesFromThere();
    void pressedImageDuringASlideLeavesItAlone();
    void clickWithoutMoveEmitsClickedOnce();
    void singleMoveMakesADragThatDocks();
    void dragStopsTheSlidesUnderThePointer();
    void otherButtonsNeitherClickNorDrag();
    void menuEntryAsksToHide();
    void textsFollowTheLanguage();

private:
    // A button docked at the edge nearest to `centre`, fully shown.
    void dockNear(QPoint centre);
    std::unique_ptr<SnapshotButton> button;
    // The picture is shown by the button's QLabel child, and geometry checks on it tell where the
    // image sits inside the window.
    QLabel* image() const { return button->findChild<QLabel*>(); }
};

void TestSnapshotButton::init()
{
    QSettings().clear();
    button = std::make_unique<SnapshotButton>();
}

void TestSnapshotButton::cleanup() { button.reset(); }

void TestSnapshotButton::dockNear(QPoint centre)
{
    button->setState(Moving);
    // The 40-pixel offset centres an 80 by 80 moving image on centre.
    button->placeAt(centre - QPoint(40, 40));
    button->dockToEdge(false);
    // Docking only starts the animation, and the state stays Moving until it ends.
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Running);
    QCOMPARE(button->currentState(), Moving);
    // Jumping to the duration completes the slide at once, without waiting in real time.
    button->dockingAnimation().setCurrentTime(button->dockingAnimation().duration());
}

void TestSnapshotButton::statesTakeTheirImageSizes_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QSize>("size");
    QTest::newRow("top") << Top << imageSize("top");
    QTest::newRow("top pressed") << TopPressed << imageSize("top_pressed");
    QTest::newRow("right") << Right << imageSize("right");
    QTest::newRow("right pressed") << RightPressed << imageSize("right_pressed");
    QTest::newRow("bottom") << Bottom << imageSize("bottom");
    QTest::newRow("bottom pressed") << BottomPressed << imageSize("bottom_pressed");
    QTest::newRow("left") << Left << imageSize("left");
    QTest::newRow("left pressed") << LeftPressed << imageSize("left_pressed");
    QTest::newRow("moving") << Moving << imageSize("moving");
}

void TestSnapshotButton::statesTakeTheirImageSizes()
{
    QFETCH(State, state);
    QFETCH(QSize, size);
    // Guards against a missing image, where both sides would be empty and the compare would pass.
    QVERIFY(!size.isEmpty());
    button->setState(state);
    QCOMPARE(button->size(), size);
    // Minimum and maximum both equal the image size, so each state fixes the window to exactly its
    // picture.
    QCOMPARE(button->minimumSize(), size);
    QCOMPARE(button->maximumSize(), size);
    QCOMPARE(image()->geometry(), QRect(QPoint(0, 0), size));
    QVERIFY(!image()->pixmap().isNull());
    QCOMPARE(image()->pixmap().size(), size);
}

void TestSnapshotButton::docksThenHidesHalfAndComesBackExactly_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<State>("docked");
    QTest::addColumn<QPoint>("normalPos");
    QTest::addColumn<QSize>("halfSize");
    QTest::addColumn<QPoint>("halfPos");
    QTest::addColumn<QPoint>("halfImagePos");

    // For example, with a.right() = 1919 and a 140-wide side image, the right row docks at x =
    // 1780. Half hidden, the window is 70 wide at x = 1780 + 140 − 70 = 1850, so its right column
    // stays at 1919. The label stays at (0, 0), which leaves the image's left half in view.
    const QRect a = available();
    const QSize side = imageSize("right");
    const QSize end = imageSize("top");
    const int midY = a.center().y();
    const int midX = a.center().x();
    // Right: flush with the right column; half hidden, the window moves right.
    QTest::newRow("right") << QPoint(a.right() - 50, midY) << Right << QPoint(a.right() - side.width() + 1, midY - 40)
                           << QSize(side.width() / 2, side.height())
                           << QPoint(a.right() - side.width() + 1 + side.width() - side.width() / 2, midY - 40)
                           << QPoint(0, 0);
    // Left: the window stays at the left edge and the image slides left.
    QTest::newRow("left") << QPoint(a.left() + 50, midY) << Left << QPoint(a.left(), midY - 40)
                          << QSize(side.width() / 2, side.height()) << QPoint(a.left(), midY - 40)
                          << QPoint(side.width() / 2 - side.width(), 0);
    // The window stays at the top and the label moves up by the hidden half, e.g. 70 − 140 = −70
    // for a 140-tall image, which leaves its bottom half showing.
    QTest::newRow("top") << QPoint(midX, a.top() + 30) << Top << QPoint(midX - 40, a.top())
                         << QSize(end.width(), end.height() / 2) << QPoint(midX - 40, a.top())
                         << QPoint(0, end.height() / 2 - end.height());
    // For example, with a.bottom() = 1049 and a 140-tall image, the window docks at y = 910 and
    // moves to 910 + 140 − 70 = 980 when half hidden, so its bottom row stays at 1049.
    QTest::newRow("bottom") << QPoint(midX, a.bottom() - 30) << Bottom
                            << QPoint(midX - 40, a.bottom() - end.height() + 1) << QSize(end.width(), end.height() / 2)
                            << QPoint(midX - 40, a.bottom() - end.height() + 1 + end.height() - end.height() / 2)
                            << QPoint(0, 0);
}

void TestSnapshotButton::docksThenHidesHalfAndComesBackExactly()
{
    QFETCH(QPoint, centre);
    QFETCH(State, docked);
    QFETCH(QPoint, normalPos);
    QFETCH(QSize, halfSize);
    QFETCH(QPoint, halfPos);
    QFETCH(QPoint, halfImagePos);

    dockNear(centre);
    QCOMPARE(button->currentState(), docked);
    // Because the size is fixed, maximumSize is the docked image's size.
    const QRect normal(normalPos, button->maximumSize());
    QCOMPARE(button->geometry(), normal);
    QCOMPARE(image()->pos(), QPoint(0, 0));
    // Fully shown for a moment, then half hidden.
    QVERIFY(button->halfHideTimer().isActive());
    // The timer is only checked and never waited for; minimize is called directly in place of its
    // timeout.
    QCOMPARE(button->halfHideTimer().interval(), 250);

    // A second round shows that restore lands exactly on the docked rectangle, so repeated hiding
    // does not drift.
    for (int round = 0; round < 2; ++round) {
        button->minimize();
        QAbstractAnimation& hide = button->minimizeAnimation();
        QCOMPARE(hide.duration(), 250);
        // Jumping to the end of the slide stops the animation and leaves the final geometry in
        // place.
        hide.setCurrentTime(hide.duration());
        QCOMPARE(hide.state(), QAbstractAnimation::Stopped);
        QCOMPARE(button->geometry(), QRect(halfPos, halfSize));
        QCOMPARE(image()->pos(), halfImagePos);

        button->restore();
        QAbstractAnimation& show = button->restoreAnimation();
        show.setCurrentTime(show.duration());
        QCOMPARE(button->geometry(), normal);
        QCOMPARE(image()->pos(), QPoint(0, 0));
        QCOMPARE(button->currentState(), docked);
    }
}

void TestSnapshotButton::restoreInterruptingMinimizeContinuesFromThere_data()
{
    // Uses the same per-edge rows as the full slide test.
    docksThenHidesHalfAndComesBackExactly_data();
}

void TestSnapshotButton::restoreInterruptingMinimizeContinuesFromThere()
{
    QFETCH(QPoint, centre);
    QFETCH(QPoint, normalPos);
    QFETCH(QSize, halfSize);
    dockNear(centre);
    const QRect normal = button->geometry();

    button->minimize();
    // Time 100 of 250 leaves the window part way between fully shown and half hidden, which the
    // next two checks confirm.
    button->minimizeAnimation().setCurrentTime(100);
    const QRect stoppedAt = button->geometry();
    const QPoint imageStoppedAt = image()->pos();
    QVERIFY2(stoppedAt.width() < normal.width() || stoppedAt.height() < normal.height(), "the slide has begun");
    QVERIFY(stoppedAt.width() > halfSize.width() || stoppedAt.height() > halfSize.height());

    // Restore has to stop the running half-hide and start from where it stopped, not from the
    // half-hidden end.
    button->restore();
    QCOMPARE(button->minimizeAnimation().state(), QAbstractAnimation::Stopped);
    QAbstractAnimation& show = button->restoreAnimation();
    show.setCurrentTime(0);
    QCOMPARE(button->geometry(), stoppedAt);
    QCOMPARE(image()->pos(), imageStoppedAt);
    show.setCurrentTime(50);
    // At 50 ms the window must not be smaller than where the hide stopped, so the slide starts
    // from there and does not snap back to half.
    QVERIFY2(button->width() >= stoppedAt.width() && button->height() >= stoppedAt.height(), "no jump back");
    show.setCurrentTime(show.duration());
    QCOMPARE(button->geometry(), QRect(normalPos, normal.size()));
    QCOMPARE(image()->pos(), QPoint(0, 0));

    // And the other way round: half hiding takes over a restore half-way.
    button->minimize();
    // The half-hide is run to its end before the restore, so the second minimize interrupts a
    // restore that began from the fully half-hidden rectangle.
    button->minimizeAnimation().setCurrentTime(250);
    button->restore();
    button->restoreAnimation().setCurrentTime(120);
    const QRect growing = button->geometry();
    button->minimize();
    button->minimizeAnimation().setCurrentTime(0);
    // At time 0, the new half-hide starts from the growing geometry the restore had reached.
    QCOMPARE(button->geometry(), growing);
    button->minimizeAnimation().setCurrentTime(250);
    QCOMPARE(button->size(), halfSize);
}

void TestSnapshotButton::pressedImageDuringASlideLeavesItAlone()
{
    const QRect a = available();
    dockNear(QPoint(a.right() - 50, a.center().y()));
    button->show();
    // The window is shown and exposed so the simulated mouse events reach it.
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    button->minimize();
    button->minimizeAnimation().setCurrentTime(100);
    const QRect during = button->geometry();

    // Pressing during the slide swaps in the pressed image but leaves the geometry and the running
    // animation as they were.
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(button->currentState(), RightPressed);
    QCOMPARE(button->geometry(), during);
    QCOMPARE(button->minimizeAnimation().state(), QAbstractAnimation::Running);
    button->minimizeAnimation().setCurrentTime(250);
    QCOMPARE(button->size(), QSize(imageSize("right").width() / 2, imageSize("right").height()));
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(button->currentState(), Right);
    // After the release, the window keeps its half-hidden size while its state goes back to Right.
    QCOMPARE(button->size(), QSize(imageSize("right").width() / 2, imageSize("right").height()));
}

void TestSnapshotButton::clickWithoutMoveEmitsClickedOnce()
{
    const QRect a = available();
    dockNear(QPoint(a.center().x(), a.bottom() - 30));
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    const QRect docked = button->geometry();
    QSignalSpy clicked(button.get(), &SnapshotButton::clicked);

    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(button->currentState(), BottomPressed);
    // The shown pixmap is compared pixel by pixel with the pressed resource.
    QCOMPARE(image()->pixmap().toImage(), QPixmap(":/Resources/SnapButton/bottom_pressed.png").toImage());
    QCOMPARE(clicked.count(), 0);
    // clicked is emitted on release, not on press, and a click neither moves the window nor starts
    // docking.
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(button->currentState(), Bottom);
    QCOMPARE(button->geometry(), docked);
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Stopped);
}

void TestSnapshotButton::singleMoveMakesADragThatDocks()
{
    const QRect a = available();
    dockNear(QPoint(a.right() - 50, a.center().y()));
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    QSignalSpy clicked(button.get(), &SnapshotButton::clicked);

    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(30, 40));
    const QPoint pressedAt = button->mapToGlobal(QPoint(30, 40));
    // A one-pixel move is enough to turn the press into a drag.
    QTest::mouseMove(button.get(), QPoint(31, 40));
    // The moving image, centred where the press was, then moved along.
    QCOMPARE(button->currentState(), Moving);
    QCOMPARE(button->size(), imageSize("moving"));
    // The window's top-left plus (40, 40) lands on the press point plus the one-pixel move, so the
    // moving image stays centred under the pointer.
    QCOMPARE(button->pos() + QPoint(40, 40), pressedAt + QPoint(1, 0));
    // Releasing a drag emits no click and starts docking to the nearest edge.
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, button->mapFromGlobal(pressedAt + QPoint(1, 0)));
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Running);
    button->dockingAnimation().setCurrentTime(button->dockingAnimation().duration());
    QCOMPARE(button->currentState(), Right);
    // After docking, the window's right column is flush with the available area's right column.
    QCOMPARE(button->geometry().right(), a.right());

    // The next press and release without a move is a click again.
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(30, 40));
    QCOMPARE(clicked.count(), 1);
}

void TestSnapshotButton::dragStopsTheSlidesUnderThePointer()
{
    const QRect a = available();
    dockNear(QPoint(a.right() - 50, a.center().y()));
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    button->restore();
    // A restore is left part way through when the drag begins.
    button->restoreAnimation().setCurrentTime(50);

    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseMove(button.get(), QPoint(10, 40));
    // Starting a drag stops both the restore slide and the half-hide timer.
    QCOMPARE(button->restoreAnimation().state(), QAbstractAnimation::Stopped);
    QVERIFY(!button->halfHideTimer().isActive());
    const QRect dragged = button->geometry();
    // Nothing left running moves or resizes the window behind the pointer.
    button->restoreAnimation().setCurrentTime(200);
    QCOMPARE(button->geometry(), dragged);
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(10, 40));
}

void TestSnapshotButton::otherButtonsNeitherClickNorDrag()
{
    const QRect a = available();
    dockNear(QPoint(a.left() + 50, a.center().y()));
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    const QRect docked = button->geometry();
    QSignalSpy clicked(button.get(), &SnapshotButton::clicked);
    for (Qt::MouseButton other : {Qt::MiddleButton, Qt::RightButton}) {
        // (100, 40) lies on the left-docked image; middle and right presses must neither switch to
        // the pressed state nor start a drag or docking.
        QTest::mousePress(button.get(), other, {}, QPoint(100, 40));
        QCOMPARE(button->currentState(), Left);
        QTest::mouseMove(button.get(), QPoint(120, 60));
        QTest::mouseRelease(button.get(), other, {}, QPoint(120, 60));
        QCOMPARE(button->currentState(), Left);
        QCOMPARE(button->geometry(), docked);
        QCOMPARE(button->dockingAnimation().state(), QAbstractAnimation::Stopped);
    }
    QCOMPARE(clicked.count(), 0);
}

void TestSnapshotButton::menuEntryAsksToHide()
{
    QMenu* menu = nullptr;
    // The menu is found among the top-level widgets by its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SnapshotButtonMenu"))
            menu = qobject_cast<QMenu*>(w);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QAction* entry = menu->actions().first();
    QVERIFY(entry->isCheckable());
    // init cleared the settings, so nothing has been stored yet.
    QVERIFY2(!entry->isChecked(), "no stored choice: unchecked");

    button->setState(Moving);
    button->show();
    // After the button is shown, the entry is checked.
    QVERIFY(entry->isChecked());
    QSignalSpy showHide(button.get(), &SnapshotButton::onShowHide);
    // Triggering the entry only emits onShowHide with the new wish; the button stays visible after
    // it.
    entry->trigger();
    QCOMPARE(showHide.count(), 1);
    QCOMPARE(showHide.first().first().toBool(), false);
    QVERIFY2(button->isVisible(), "the button never hides itself");
    entry->trigger();
    QCOMPARE(showHide.last().first().toBool(), true);

    // A stored choice checks the entry of a new button.
    QSettings().setValue("Show snap button", true);
    SnapshotButton another;
    bool checked = false;
    // The first button's menu is skipped, so only the new button's entry is read.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SnapshotButtonMenu") && w != menu)
            checked = static_cast<QMenu*>(w)->actions().first()->isChecked();
    QVERIFY(checked);
}

void TestSnapshotButton::textsFollowTheLanguage()
{
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SnapshotButtonMenu"))
            menu = qobject_cast<QMenu*>(w);
    QVERIFY(menu);
    QCOMPARE(image()->toolTip(), QStringLiteral("Press to record video"));

    QTranslator spanish;
    QVERIFY(spanish.load(QStringLiteral(":/Resources/locales/es.qm")));
    // processEvents lets the language change be handled before the texts are read.
    QCoreApplication::installTranslator(&spanish);
    QCoreApplication::processEvents();
    QCOMPARE(image()->toolTip(), QStringLiteral("Pulse para grabar el video"));
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Mostrar/Ocultar el botón de grabación"));
    // Removing the translator brings back the English text, so the button follows every change and
    // not only the first one.
    QCoreApplication::removeTranslator(&spanish);
    QCoreApplication::processEvents();
    QCOMPARE(image()->toolTip(), QStringLiteral("Press to record video"));
}

// The button is a widget, so the tests need a QApplication.
VIDLARK_TEST_MAIN(QApplication, TestSnapshotButton)
#include "tst_snapshotbutton.moc"
