// The capture overlay as a widget: its state machine through real mouse and
// key events, painting over a known screenshot, the panels, the context menu
// and retranslation.
#include "CaptureTestSupport.h"
#include "PushButtonWithTooltip.h"
#include "RecordRect.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QMetaMethod>
#include <QToolTip>
#include <QTranslator>

namespace {
// Builds a rectangle from inclusive edge coordinates, as QRect::right() and bottom() report them,
// so edges(10, 10, 109, 69) is a 100x60 area with no width arithmetic at the call site.
QRect edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

// A screenshot whose every pixel tells where it is, so a misplaced or
// stretched drawing shows.
QPixmap patternScreenshot(QSize size)
{
    // RGB32 has no alpha, so grabbed pixels compare directly. Red rises with x and green with y,
    // wrapping every 200 pixels, and blue stays at 180. Starting at 55 keeps every channel between
    // 55 and 254, so the halved value is still distinct. For example, pixel (123, 45) is (178,
    // 100, 180).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(55 + x % 200, 55 + y % 200, 180));
    return QPixmap::fromImage(image);
}
// Collects the regions of the paint events a widget receives.
class PaintRegions : public QObject
{
public:
    // Watches from construction on, so only paint events that arrive after this object is created
    // are counted.
    explicit PaintRegions(QWidget *w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    // Sums the regions of all paint events into one union. Returning false lets each event go on
    // to the widget, so the filter only observes and does not change painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
} // namespace

// QtTest runs init before each slot and cleanup after it, so every test starts with a fresh
// overlay over a known screenshot.
class TestCropCtrl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void interfaceOfTheTrayController();
    void showStartsIdleWithHint();
    void clickWithoutDragStaysIdle();
    // Each _data function adds rows, and the matching test runs once per row with the columns
    // fetched by QFETCH.
    void drawArea_data();
    void drawArea();
    void drawClampsAtScreenEdge();
    void pressOutsideClears();
    void innerPartOfHandleMoves();
    void outerPartOfHandleResizes();
    void resizeSteps_data();
    void resizeSteps();
    void resizeLeftPastRightEdge();
    void moveStopsAtRightEdge();
    void dragRepaintsOnlyWhatChanged_data();
    void dragRepaintsOnlyWhatChanged();
    void startPanelNearBottomGoesInside();
    void keys();
    void contextMenuEnabling_data();
    void contextMenuEnabling();
    void contextMenuClear();
    void paintIdleDimsEverything();
    void paintSelection();
    void panelsBuilt();
    void tooltipFollowsPointer();
    void retranslatesOnShow();
    void recordFrameLiesOutsideTheArea();

private:
    // Held by pointer so cleanup can destroy the overlay and init can build a new one for the next
    // test.
    std::unique_ptr<TestOverlay> overlay;
    QSize desktop;
};

void TestCropCtrl::init()
{
    // Uses the same size that openOverlay gives the overlay, so the screenshot covers every
    // overlay pixel one to one.
    desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    overlay = std::make_unique<TestOverlay>();
    overlay->knownScreenshot = patternScreenshot(desktop);
    openOverlay(*overlay);
    // Mouse and key events are sent only after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
}

void TestCropCtrl::cleanup() { overlay.reset(); }

void TestCropCtrl::interfaceOfTheTrayController()
{
    // The tray controller connects by these signatures; their order in the
    // meta-object is part of the interface.
    const QStringList expected {"closed()",
                                "uploadRecording(QString)",
                                "uploadRecordingAndShare(QString,int)",
                                "startRecord(bool)",
                                "record()",
                                "recordWithoutSound()",
                                "recordWithSound()",
                                "recordTimeout()",
                                "timerTimeout()",
                                "stopRecord()",
                                "save()",
                                "upload()",
                                "share()",
                                "onRecordTimeChanged(QString)",
                                "closeRecordFinishedPanel()",
                                "onEncoderError(Encoder::Error)",
                                "onAudioGrabberError(AbstractGrabber::Error)",
                                "clear()",
                                "clearAndShowLabel()",
                                "show()",
                                "showContextMenu(QPoint)"};
    const QMetaObject &mo = CropCtrl::staticMetaObject;
    QStringList actual;
    // methodOffset skips the methods inherited from the Qt base classes. The list therefore holds
    // only CropCtrl's own signals, slots and invokables, in meta-object order.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        actual << QString::fromLatin1(mo.method(i).methodSignature());
    QCOMPARE(actual, expected);
    const QMetaMethod share = mo.method(mo.indexOfSignal("uploadRecordingAndShare(QString,int)"));
    // Checks the name of the second parameter, exactly as it is spelled here, because it is part
    // of the expected interface.
    QCOMPARE(share.parameterNames().value(1), QByteArray("socialNetowrk"));
    // With no area drawn yet, both recording dimensions are zero.
    QCOMPARE(overlay->recordWidth(), 0);
    QCOMPARE(overlay->recordHeight(), 0);
}

void TestCropCtrl::showStartsIdleWithHint()
{
    auto *hint = overlay->findChild<QLabel *>("HintLabel");
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QString("Select the area"));
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->selectionRect().normalized().isValid());
    // The hint follows the pointer, 15 pixels right and below.
    hover(overlay.get(), QPoint(300, 200));
    // The pointer at (300, 200) plus the 15-pixel offset on each axis gives (315, 215).
    QCOMPARE(hint->pos(), QPoint(315, 215));
    QVERIFY(hint->isVisible());
}

void TestCropCtrl::clickWithoutDragStaysIdle()
{
    // A press and release at one point, with no move between them, is not a drag. No area is made
    // and the start panel stays hidden.
    leftPress(overlay.get(), QPoint(200, 200));
    leftRelease(overlay.get(), QPoint(200, 200));
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->selectionRect().normalized().isValid());
    QVERIFY(overlay->findChild<QLabel *>("HintLabel")->isVisible());
    QVERIFY(!overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
}

void TestCropCtrl::drawArea_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("label");
    // Dragging from 10 to 110 covers 101 columns, but the area keeps 100. Both this row and the
    // next show the size rounded down to a multiple of 4.
    QTest::newRow("101x61") << QPoint(10, 10) << QPoint(110, 70) << edges(10, 10, 109, 69) << "100x60";
    QTest::newRow("102x62") << QPoint(10, 10) << QPoint(111, 71) << edges(10, 10, 109, 69) << "100x60";
    // Dragging up and to the left does not flip the area. It stays anchored at the press point
    // with a minimum size of 16x16, so its edges run from 100 to 115.
    QTest::newRow("up and left") << QPoint(100, 100) << QPoint(50, 60) << edges(100, 100, 115, 115) << "16x16";
}

void TestCropCtrl::drawArea()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, area);
    QFETCH(QString, label);

    leftPress(overlay.get(), from);
    // The midpoint move lets the test check the state and the cursor while the drag is still going
    // on.
    leftDrag(overlay.get(), (from + to) / 2);
    QCOMPARE(overlay->cropState(), CropSelecting);
    QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    leftDrag(overlay.get(), to);
    auto *sizeLabel = overlay->findChild<QLabel *>("SizeLabel");
    QVERIFY(sizeLabel->isVisible());
    leftRelease(overlay.get(), to);

    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), area);
    // The size label holds rich text. The size sits between tags, and the image resource is next
    // to it.
    QVERIFY2(sizeLabel->text().contains(">" + label + "<"), qPrintable(sizeLabel->text()));
    QVERIFY(sizeLabel->text().contains(":/Resources/Buttons/imageSize.png"));
    const QRect n = overlay->selectionRect().normalized();
    QCOMPARE(sizeLabel->pos(), CropGeometry::sizeLabelPos(n, sizeLabel->height()));
    const int textWidth = sizeLabel->fontMetrics().horizontalAdvance(label);
    // The label is 26 plus 30 pixels wider than the advance of its size text.
    QCOMPARE(sizeLabel->width(), textWidth + 26 + 30);

    auto *startPanel = overlay->findChild<QWidget *>("StartRecordPanel");
    QVERIFY(startPanel->isVisible());
    // Where the start panel is placed is left to CropGeometry::panelPos, which is given the area,
    // the panel size and the whole overlay.
    QCOMPARE(startPanel->pos(), CropGeometry::panelPos(n, startPanel->size(), overlay->rect()));
    // The hint asks for an area: it leaves once one is drawn, pointer still.
    QVERIFY(!overlay->findChild<QLabel *>("HintLabel")->isVisible());
    // Moving the pointer after an area is drawn does not bring the hint back.
    hover(overlay.get(), QPoint(600, 500));
    QVERIFY(!overlay->findChild<QLabel *>("HintLabel")->isVisible());
    QCOMPARE(overlay->cropState(), CropSelected);
}

void TestCropCtrl::drawClampsAtScreenEdge()
{
    const int w = overlay->width();
    const int h = overlay->height();
    // The drag ends 50 pixels beyond the bottom-right corner, so the area must be clamped.
    dragFromTo(overlay.get(), QPoint(3, 3), QPoint(w + 50, h + 50));
    const QRect n = overlay->selectionRect().normalized();
    // The area starts at 3 and its size is a multiple of 4. The clamped right edge is therefore
    // any of four values up to w - 2. For example, with w = 1920 the right edge is 1918, giving a
    // width of 1916, which is 4 × 479.
    QVERIFY2(n.right() <= w - 2 && n.right() >= w - 5, qPrintable(QString::number(n.right())));
    QVERIFY2(n.bottom() <= h - 2 && n.bottom() >= h - 5, qPrintable(QString::number(n.bottom())));
    QCOMPARE(n.width() % 4, 0);
    QCOMPARE(n.height() % 4, 0);
}

void TestCropCtrl::pressOutsideClears()
{
    dragFromTo(overlay.get(), QPoint(10, 10), QPoint(110, 70));
    QCOMPARE(overlay->cropState(), CropSelected);
    // The area is cleared on the press itself, before any release. The following release keeps the
    // overlay idle.
    leftPress(overlay.get(), QPoint(400, 300));
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->selectionRect().normalized().isValid());
    QVERIFY(overlay->findChild<QLabel *>("HintLabel")->isVisible());
    QVERIFY(!overlay->findChild<QWidget *>("StartRecordPanel")->isVisible());
    leftRelease(overlay.get(), QPoint(400, 300));
    QCOMPARE(overlay->cropState(), CropIdle);
}

void TestCropCtrl::innerPartOfHandleMoves()
{
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200)); // (100,100)-(299,199)
    // Inside the top-left handle square (97..103) and inside the area.
    hover(overlay.get(), QPoint(102, 102));
    QCOMPARE(overlay->cursor().shape(), Qt::SizeAllCursor);
    leftPress(overlay.get(), QPoint(102, 102));
    QCOMPARE(overlay->cropState(), CropMoving);
    // A 30 by 20 pixel drag shifts both corners by the same amount, so the size stays 200x100.
    leftDrag(overlay.get(), QPoint(132, 122));
    leftRelease(overlay.get(), QPoint(132, 122));
    QCOMPARE(overlay->cropState(), CropSelected);
    QCOMPARE(overlay->selectionRect().normalized(), edges(130, 120, 329, 219));
}

void TestCropCtrl::outerPartOfHandleResizes()
{
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200));
    // The point (98, 98) is on the handle but outside the area, and that outer part means "resize
    // from the top-left corner".
    hover(overlay.get(), QPoint(98, 98));
    QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    leftPress(overlay.get(), QPoint(98, 98));
    QCOMPARE(overlay->cropState(), CropResizing);
    leftDrag(overlay.get(), QPoint(78, 88));
    QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    leftRelease(overlay.get(), QPoint(78, 88));
    QCOMPARE(overlay->cropState(), CropSelected);
    // The drag of (-20, -10) makes the width 220, a multiple of 4. The height becomes 110 and is
    // cut to 108, while the bottom-right corner stays fixed. That puts the top edge at 199 - 108 +
    // 1 = 92.
    QCOMPARE(overlay->selectionRect().normalized(), edges(80, 92, 299, 199));
}

void TestCropCtrl::resizeSteps_data()
{
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<QRect>("area");
    // Area (100,100)-(299,199); handles sit on its edges.
    QTest::newRow("right +7") << QPoint(301, 149) << QPoint(7, 0) << edges(100, 100, 303, 199);
    QTest::newRow("right -7") << QPoint(301, 149) << QPoint(-7, 0) << edges(100, 100, 295, 199);
    QTest::newRow("bottom +7") << QPoint(199, 201) << QPoint(0, 7) << edges(100, 100, 299, 203);
    QTest::newRow("top -7") << QPoint(199, 98) << QPoint(0, -7) << edges(100, 96, 299, 199);
}

void TestCropCtrl::resizeSteps()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, step);
    QFETCH(QRect, area);
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200));
    leftPress(overlay.get(), grab);
    QCOMPARE(overlay->cropState(), CropResizing);
    leftDrag(overlay.get(), grab + step);
    leftRelease(overlay.get(), grab + step);
    QCOMPARE(overlay->selectionRect().normalized(), area);
}

void TestCropCtrl::resizeLeftPastRightEdge()
{
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200));
    // (98, 149) grabs the handle at the middle of the left edge. Dragging it to 500, far past the
    // right edge at 299, does not flip the area.
    leftPress(overlay.get(), QPoint(98, 149));
    QCOMPARE(overlay->cropState(), CropResizing);
    leftDrag(overlay.get(), QPoint(500, 149));
    leftRelease(overlay.get(), QPoint(500, 149));
    const QRect n = overlay->selectionRect().normalized();
    // The left edge stops where the area reaches the 16-pixel minimum width, with the right edge
    // unchanged.
    QCOMPARE(n.left(), n.right() - 15);
    QCOMPARE(n.right(), 299);
    QCOMPARE(overlay->findChild<QLabel *>("SizeLabel")->text().contains(">16x100<"), true);
}

void TestCropCtrl::moveStopsAtRightEdge()
{
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200));
    leftPress(overlay.get(), QPoint(200, 150));
    // Tries to move the area a whole overlay width to the right.
    leftDrag(overlay.get(), QPoint(200 + overlay->width(), 150));
    leftRelease(overlay.get(), QPoint(200 + overlay->width(), 150));
    const QRect n = overlay->selectionRect().normalized();
    // The move stops with the right edge at width - 2, the same limit that drawing uses. The size
    // does not change.
    QCOMPARE(n.right(), overlay->width() - 2);
    QCOMPARE(n.size(), QSize(200, 100));
}

void TestCropCtrl::dragRepaintsOnlyWhatChanged_data()
{
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("after");
    // Area (100,100)-(299,199).
    QTest::newRow("move") << QPoint(200, 150) << QPoint(240, 170) << edges(140, 120, 339, 219);
    QTest::newRow("resize right") << QPoint(301, 149) << QPoint(341, 149) << edges(100, 100, 339, 199);
}

void TestCropCtrl::dragRepaintsOnlyWhatChanged()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, to);
    QFETCH(QRect, after);
    dragFromTo(overlay.get(), QPoint(100, 100), QPoint(300, 200));
    leftPress(overlay.get(), grab);
    // Delivers the paints caused by the press before the spy is installed, so only the drag's
    // repaints are counted.
    QCoreApplication::processEvents();
    PaintRegions paints(overlay.get());
    leftDrag(overlay.get(), to);
    QCoreApplication::processEvents();
    QCOMPARE(overlay->selectionRect().normalized(), after);

    // The old and the new area with their frames and handles are repainted...
    const QRegion needed = QRegion(edges(95, 95, 305, 205)) + after.adjusted(-5, -5, 5, 5);
    QVERIFY2((needed - paints.painted).isEmpty(), "a part of the selection was left stale");
    // ...and nothing far from them.
    const QRect far = overlay->rect().adjusted(overlay->width() / 2, overlay->height() / 2, 0, 0);
    QVERIFY2(!paints.painted.intersects(far), "the whole overlay was repainted");
    QVERIFY(!paints.painted.contains(QPoint(10, 10)));
}

void TestCropCtrl::startPanelNearBottomGoesInside()
{
    const int bottomRow = overlay->height() - 1;
    // Bottom row of the area 10 pixels above the screen's bottom row.
    dragFromTo(overlay.get(), QPoint(100, bottomRow - 10 - 99), QPoint(300, bottomRow - 10));
    const QRect n = overlay->selectionRect().normalized();
    QCOMPARE(n.bottom(), bottomRow - 10);
    auto *startPanel = overlay->findChild<QWidget *>("StartRecordPanel");
    // Without room below, the panel moves inside the area. Its bottom is 6 pixels above the area's
    // bottom and its right edge is 1 pixel in from the area's right edge.
    QCOMPARE(startPanel->geometry().bottom(), n.bottom() - 6);
    QCOMPARE(startPanel->geometry().right(), n.right() - 1);
}

void TestCropCtrl::keys()
{
    QSignalSpy closed(overlay.get(), &CropCtrl::closed);
    // Only Ctrl+S opens the save dialog. Ctrl+Shift+S and a plain S do not.
    QTest::keyClick(overlay.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(overlay->saveAsked, 0);
    QTest::keyClick(overlay.get(), Qt::Key_S);
    QCOMPARE(overlay->saveAsked, 0);
    QTest::keyClick(overlay.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(overlay->saveAsked, 1);
    // A cancelled dialog changes nothing.
    QVERIFY(overlay->isVisible());
    QCOMPARE(closed.count(), 0);
    // Escape emits closed exactly once, hides the overlay and resets it to idle.
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!overlay->isVisible());
    QCOMPARE(overlay->cropState(), CropIdle);
}

void TestCropCtrl::contextMenuEnabling_data()
{
    QTest::addColumn<bool>("withArea");
    QTest::newRow("no area") << false;
    QTest::newRow("area") << true;
}

void TestCropCtrl::contextMenuEnabling()
{
    QFETCH(bool, withArea);
    if (withArea)
        dragFromTo(overlay.get(), QPoint(10, 10), QPoint(110, 70));
    QMap<QString, bool> enabled;
    QStringList texts;
    // The context menu runs its own event loop, so the checks are made from this timer while the
    // menu is open. Closing the menu here lets the emit below return. If no popup is open, the
    // lambda does nothing and the comparisons that follow fail.
    QTimer::singleShot(50, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            enabled[action->objectName()] = action->isEnabled();
            texts << action->text();
        }
        menu->close();
    });
    // Emitting the signal directly runs whatever the overlay has connected to it, without a real
    // right click.
    emit overlay->customContextMenuRequested(QPoint(500, 400));
    QCOMPARE(texts, QStringList({"Record", "Record with sound", "Clear", "Close"}));
    // Record and Clear are enabled only when there is an area. Close is enabled in both cases.
    QCOMPARE(enabled.value("RecordAction"), withArea);
    QCOMPARE(enabled.value("ClearAction"), withArea);
    QCOMPARE(enabled.value("RecordWithSoundAction"), withArea);
    QCOMPARE(enabled.value("CloseAction"), true);
    // The hint stays hidden after the menu has been shown.
    QVERIFY(!overlay->findChild<QLabel *>("HintLabel")->isVisible());
}

void TestCropCtrl::contextMenuClear()
{
    dragFromTo(overlay.get(), QPoint(10, 10), QPoint(110, 70));
    // Selects the Clear action and presses Return, so the menu triggers Clear as a keyboard user
    // would.
    QTimer::singleShot(50, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                if (action->objectName() == "ClearAction")
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    overlay->showContextMenu(QPoint(500, 400));
    QCOMPARE(overlay->cropState(), CropIdle);
    QVERIFY(!overlay->selectionRect().normalized().isValid());
    QVERIFY(overlay->findChild<QLabel *>("HintLabel")->isVisible());
    // Unlike Close, Clear leaves the overlay shown.
    QVERIFY(overlay->isVisible());
}

void TestCropCtrl::paintIdleDimsEverything()
{
    const QImage shot = overlay->knownScreenshot.toImage();
    // Hidden so the label does not cover any of the sampled pixels.
    overlay->findChild<QLabel *>("HintLabel")->hide();
    const QImage painted = overlay->grab().toImage();
    QCOMPARE(painted.size(), desktop);
    for (const QPoint p : {QPoint(0, 0), QPoint(123, 45), QPoint(desktop.width() - 1, desktop.height() - 1)}) {
        const QColor under = shot.pixelColor(p);
        const QColor seen = painted.pixelColor(p);
        // Dimming halves each channel, with a tolerance of 2 for rounding. For example, (123, 45)
        // in the screenshot is (178, 100, 180), so it should show about (89, 50, 90).
        QVERIFY2(qAbs(seen.red() - under.red() / 2) <= 2 && qAbs(seen.green() - under.green() / 2) <= 2
                     && qAbs(seen.blue() - under.blue() / 2) <= 2,
                 qPrintable(QString("%1,%2: %3 over %4").arg(p.x()).arg(p.y()).arg(seen.name(), under.name())));
    }
}

void TestCropCtrl::paintSelection()
{
    dragFromTo(overlay.get(), QPoint(100, 80), QPoint(300, 200)); // (100,80)-(299,199)
    const QRect area = overlay->selectionRect().normalized();
    QCOMPARE(area, edges(100, 80, 299, 199));
    // The start panel and the size label are hidden so the grab shows only the screenshot, the
    // dimming and the frame.
    overlay->findChild<QWidget *>("StartRecordPanel")->hide();
    overlay->findChild<QLabel *>("SizeLabel")->hide();
    const QImage shot = overlay->knownScreenshot.toImage();
    const QImage painted = overlay->grab().toImage();

    const auto isHalf = [&](QPoint p) {
        const QColor under = shot.pixelColor(p);
        const QColor seen = painted.pixelColor(p);
        return qAbs(seen.red() - under.red() / 2) <= 2 && qAbs(seen.green() - under.green() / 2) <= 2
            && qAbs(seen.blue() - under.blue() / 2) <= 2;
    };
    const auto isUntouched = [&](QPoint p) { return shot.pixel(p) == painted.pixel(p); };

    // Outside: dimmed to half, in every band.
    for (const QPoint p : {QPoint(10, 10), QPoint(200, 40), QPoint(200, 300), QPoint(50, 150), QPoint(500, 150),
                           QPoint(305, 150), QPoint(150, 202)})
        QVERIFY2(isHalf(p), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    // Inside, away from the frame and the handles: exactly the screenshot.
    const HandleRects handles = CropGeometry::handleSquares(area);
    int inside = 0;
    // Samples every third pixel, 2 pixels in from the border. Points within a pixel of a handle
    // square are skipped.
    for (int y = area.top() + 2; y < area.bottom(); y += 3) {
        for (int x = area.left() + 2; x < area.right(); x += 3) {
            bool onHandle = false;
            for (const QRect &h : handles)
                onHandle = onHandle || h.adjusted(-1, -1, 1, 1).contains(x, y);
            if (onHandle)
                continue;
            QVERIFY2(isUntouched(QPoint(x, y)), qPrintable(QString("%1,%2").arg(x).arg(y)));
            ++inside;
        }
    }
    // Ensures the loop actually checked pixels. The 200x120 area gives 66 by 39 sample points
    // before handles are skipped.
    QVERIFY(inside > 1000);
    // The frame on the area's border: only black and white there, both present.
    int black = 0;
    int white = 0;
    // Scans the top border row, leaving out 5 pixels at each end and the top handle. Alpha is
    // masked off, and each pixel must be pure black or pure white.
    for (int x = area.left() + 5; x < area.right() - 5; ++x) {
        if (handles.value(HandleTop).adjusted(-1, -1, 1, 1).contains(x, area.top()))
            continue;
        const QRgb c = painted.pixel(x, area.top()) & 0xffffff;
        QVERIFY2(c == 0 || c == 0xffffff, qPrintable(QString("%1: %2").arg(x).arg(c, 6, 16)));
        (c == 0 ? black : white)++;
    }
    // Requires both colours to appear more than 10 times, so the frame alternates between them.
    QVERIFY(black > 10 && white > 10);
    // A handle: black inside its white outline.
    const QRect topLeft = handles.value(HandleTopLeft);
    // The handle's center is black and its corner is white.
    QCOMPARE(painted.pixel(topLeft.center()) & 0xffffff, 0u);
    QCOMPARE(painted.pixel(topLeft.topLeft()) & 0xffffff, 0xffffffu);
}

void TestCropCtrl::panelsBuilt()
{
    struct Expect {
        const char *name;
        QSize size;
    };
    // Sizes come from the images where the buttons are fitted to them.
    const Expect buttons[] = {
        {"RecordButton", QSize(22, 22)},   {"CloseButton", QSize(26, 25)},   {"SaveButton", QSize(26, 25)},
        {"UploadButton", QSize(26, 25)},   {"ShareButton", QSize(26, 25)},   {"CloseFinishPanelButton", QSize(26, 25)},
        {"FacebookButton", QSize(24, 24)}, {"TwitterButton", QSize(24, 24)}, {"GoogleButton", QSize(24, 24)},
        {"TrimButton", QSize(26, 25)},
    };
    for (const Expect &e : buttons) {
        auto *button = findAnywhere<PushButtonWithTooltip>(e.name);
        QVERIFY2(button, e.name);
        QCOMPARE(button->size(), e.size);
        QVERIFY(button->hasMouseTracking());
    }
    // The style sheet must match exactly: a normal image and a hover image set as border-image.
    QCOMPARE(findAnywhere<QWidget>("CloseButton")->styleSheet(),
             QString("QPushButton#CloseButton { border-image: url(:/Resources/Buttons/close.png); } "
                     "QPushButton#CloseButton:hover { border-image: url(:/Resources/Buttons/close_hover.png); }"));
    QCOMPARE(findAnywhere<QWidget>("TwitterButton")->styleSheet(),
             QString("QPushButton#TwitterButton { border-image: url(:/Resources/Social/twitter.png); }"));

    // The start panel is the overlay's child; the three others are windows.
    QCOMPARE(overlay->findChild<QWidget *>("StartRecordPanel")->parentWidget(), overlay.get());
    // Each of these panels is a separate frameless, stay-on-top, translucent window. It stays
    // hidden until it is used, and it is sized exactly to its 43-pixel-high inner widget.
    for (const char *inner : {"RecordPanel", "RecordFinishedPanel", "SocialButtonPanel"}) {
        QWidget *window = panelWindow(inner);
        QVERIFY2(window && window->isWindow() && window != overlay.get(), inner);
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!window->isVisible());
        QCOMPARE(findAnywhere<QWidget>(inner)->height(), 43);
        QCOMPARE(window->size(), findAnywhere<QWidget>(inner)->size());
    }
    QVERIFY(findAnywhere<QWidget>("SocialButtonPanel")->styleSheet().contains("rgba(255, 255, 255, 229.5)"));
    QVERIFY(findAnywhere<QWidget>("RecordFinishedPanel")->styleSheet().startsWith("QWidget#RecordFinishedPanel { "));

    // Tooltips follow the pointer through tooltipText; RecordButton keeps
    // the standard one.
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("SaveButton")->tooltipText, QString("Save video to computer"));
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("CloseFinishPanelButton")->tooltipText, QString("Close"));
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("GoogleButton")->tooltipText, QString("Share to google+"));
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("RecordButton")->toolTip(), QString("Record"));
    QVERIFY(findAnywhere<PushButtonWithTooltip>("RecordButton")->tooltipText.isEmpty());

    auto *pause = findAnywhere<PushButtonWithTooltip>("PauseRecordButton");
    QCOMPARE(pause->tooltipText, QString("Pause"));
    QCOMPARE(pause->size(), QSize(22, 22));
    auto *stop = findAnywhere<PushButtonWithTooltip>("StopRecordButton");
    QCOMPARE(stop->text(), QString("Stop recording"));
    // The stop button is sized from its text: the advance plus 22 plus 15 pixels wide, and 26
    // pixels high.
    QCOMPARE(stop->size(), QSize(stop->fontMetrics().horizontalAdvance("Stop recording") + 22 + 15, 26));
    auto *sound = overlay->findChild<QCheckBox *>("SoundCheckBox");
    QVERIFY(!sound->isChecked());
    QCOMPARE(sound->width(), sound->fontMetrics().horizontalAdvance("Record with sound") + 30);
    auto *time = findAnywhere<QLabel>("TimeLabel");
    // Eight characters of "99:99:99" set the label width, so that time text fits.
    QCOMPARE(time->width(), time->fontMetrics().horizontalAdvance("99:99:99"));
}

void TestCropCtrl::tooltipFollowsPointer()
{
    auto *save = findAnywhere<PushButtonWithTooltip>("SaveButton");
    QWidget *window = save->window();
    // The finished panel is shown on its own at a fixed place so it can receive hover events.
    window->move(200, 200);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    hover(save, QPoint(5, 5));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("Save video to computer"));
    QWidget *tip = nullptr;
    // QTipLabel is the class name of the top-level window that QToolTip shows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            tip = w;
    QVERIFY(tip);
    const QPoint first = tip->pos();
    hover(save, QPoint(20, 15));
    // Moving the pointer by (15, 10) inside the button must move the tooltip by the same offset.
    QTRY_COMPARE(tip->pos(), first + QPoint(15, 10));
    QToolTip::hideText();
    window->hide();
}

void TestCropCtrl::retranslatesOnShow()
{
    QTranslator spanish;
    QVERIFY(spanish.load(":/Resources/locales/es.qm"));
    QCoreApplication::installTranslator(&spanish);
    // Closing and showing the overlay again is what makes it pick up the new translator.
    overlay->close();
    overlay->show();
    auto *sound = overlay->findChild<QCheckBox *>("SoundCheckBox");
    const QString soundText = QCoreApplication::translate("CropCtrl", "Record with sound");
    // Makes sure the catalogue really translates this text. Otherwise the comparisons below would
    // pass with English text.
    QVERIFY(soundText != "Record with sound");
    QCOMPARE(sound->text(), soundText);
    // The widths are recomputed from the translated text with the same padding as in English, and
    // the record panel window follows its inner widget.
    QCOMPARE(sound->width(), sound->fontMetrics().horizontalAdvance(soundText) + 30);
    auto *stop = findAnywhere<PushButtonWithTooltip>("StopRecordButton");
    const QString stopText = QCoreApplication::translate("CropCtrl", "Stop recording");
    QCOMPARE(stop->text(), stopText);
    QCOMPARE(stop->tooltipText, stopText);
    QCOMPARE(stop->width(), stop->fontMetrics().horizontalAdvance(stopText) + 22 + 15);
    QCOMPARE(panelWindow("RecordPanel")->width(), findAnywhere<QWidget>("RecordPanel")->width());
    QCOMPARE(overlay->findChild<QLabel *>("HintLabel")->text(),
             QCoreApplication::translate("CropCtrl", "Select the area"));
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("SaveButton")->tooltipText,
             QCoreApplication::translate("CropCtrl", "Save video to computer"));
    QCOMPARE(findAnywhere<PushButtonWithTooltip>("PauseRecordButton")->tooltipText, QString("Pausa"));
    // Removed before the translator goes out of scope, so later tests see the untranslated texts.
    QCoreApplication::removeTranslator(&spanish);
}

void TestCropCtrl::recordFrameLiesOutsideTheArea()
{
    // The frame window of a 100x60 area: 103x63 from (left - 2, top - 2).
    RecordRect frame;
    // For an area at (2, 2) of 100x60, the area's columns are 2 to 101 and its rows are 2 to 61.
    // The frame lines are then at x = 1 and x = 102, and at y = 1 and y = 62.
    frame.resize(103, 63);
    const QImage painted = frame.grab().toImage();
    const QRect area(2, 2, 100, 60);
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb c = painted.pixel(x, y);
            // The wide dashes spill into the area's last column and row; the
            // window is cut to its border while recording, so they never
            // reach the recorded pixels.
            if (area.contains(x, y) && x != area.right() && y != area.bottom()) {
                QVERIFY2(qAlpha(c) == 0, qPrintable(QString("%1,%2 inside the area is painted").arg(x).arg(y)));
                continue;
            }
            if (area.contains(x, y))
                continue;
            // The lines: the column left of the area, the column right of it,
            // the row above and the row below.
            const bool onLine = x == 1 || x == 102 || y == 1 || y == 62;
            // Pixels on the four lines must be opaque and either pure black or pure white.
            if (onLine && x >= 1 && x <= 102 && y >= 1 && y <= 62) {
                QVERIFY2(qAlpha(c) == 255 && ((c & 0xffffff) == 0 || (c & 0xffffff) == 0xffffff),
                         qPrintable(QString("%1,%2: %3").arg(x).arg(y).arg(c, 8, 16)));
            }
        }
    }
}

// Builds main with private user folders and an offscreen fallback when no display is set.
CAPTURE_TEST_MAIN(TestCropCtrl)
#include "tst_cropctrl.moc"
