// The rings that show clicks in the picture: how long they last, how they
// fade, their colours, what the capture must read again for them, and
// their drawing into the picture.

#include "ClickRings.h"

#include <QtTest>

#include <cmath>
#include <vector>

using media::ClickRing;
using media::ClickRings;
using Button = ClickRings::Button;

namespace {

// The area passed to ClickRings; the rows at x = -1 and x = 200 lie just outside it.
const QSize kArea(200, 100);

// A grey picture of `size` whose rows are padded with a marker the drawing
// must never touch.
struct Picture {
    // The top byte 0x80 is kept by drawing: the drawing test expects 0x80 with the new RGB under
    // it.
    static constexpr uint32_t kGrey = 0x80404040u;
    static constexpr uint32_t kPad = 0x12345678u;
    // Extra words after each row, so a drawing that ignored the stride or ran past the row's end
    // would overwrite kPad.
    static constexpr int kPadWords = 3;

    // Fills every word grey, then overwrites the padding columns of each row with kPad.
    explicit Picture(const QSize &s)
        : size(s)
        , words(size_t((s.width() + kPadWords) * s.height()), kGrey)
    {
        for (int y = 0; y < s.height(); ++y)
            for (int x = s.width(); x < s.width() + kPadWords; ++x)
                at(x, y) = kPad;
    }
    // Bytes per row including padding: width 100 gives 412, not 400.
    int stride() const { return (size.width() + kPadWords) * 4; }
    // Rows are laid out with the padded width, so x from width to width+2 reaches the padding.
    uint32_t &at(int x, int y) { return words[size_t(y * (size.width() + kPadWords) + x)]; }
    void draw(const ClickRing &ring) { drawClickRing(reinterpret_cast<uint8_t *>(words.data()), stride(), size, ring); }
    bool paddingIntact()
    {
        for (int y = 0; y < size.height(); ++y)
            for (int x = size.width(); x < size.width() + kPadWords; ++x)
                if (at(x, y) != kPad)
                    return false;
        return true;
    }

    QSize size;
    std::vector<uint32_t> words;
};

} // namespace

class TestClickRings : public QObject
{
    Q_OBJECT

private slots:
    void lifeFadeAndColour_data();
    void lifeFadeAndColour();
    void changedParts_data();
    void changedParts();
    void eachPressHasItsRing();
    void drawing_data();
    void drawing();
};

// Rows expect alpha 1 - (age/400)^3 while the ring lives: 200 ms gives 0.875, 399 ms about 0.0075;
// before the press and from 400 ms on it is 0.
void TestClickRings::lifeFadeAndColour_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<double>("alpha");
    // Buttons are carried as int in the data columns and cast back to Button in the test.
    const int left = int(Button::Left);
    const int right = int(Button::Right);
    QTest::newRow("not yet pressed") << left << -1 << 0.0;
    QTest::newRow("just pressed, solid") << left << 0 << 1.0;
    QTest::newRow("halfway, still clear") << right << 200 << 0.875;
    QTest::newRow("last millisecond, faint") << right << 399 << 1.0 - std::pow(399.0 / 400, 3);
    QTest::newRow("ended") << left << 400 << 0.0;
    QTest::newRow("long gone") << right << 5000 << 0.0;
}

void TestClickRings::lifeFadeAndColour()
{
    QFETCH(int, button);
    QFETCH(int, ageMs);
    QFETCH(double, alpha);
    const ClickRing ring = ClickRings::ringOf(QPoint(30, 40), Button(button), ageMs);
    QCOMPARE(ring.centre, QPoint(30, 40));
    // The expected values are computed in double, so a tight tolerance suffices.
    QVERIFY2(qAbs(ring.alpha - alpha) < 1e-9, qPrintable(QString::number(ring.alpha)));
    QCOMPARE(ring.rgb, Button(button) == Button::Left ? ClickRings::kLeftRgb : ClickRings::kRightRgb);
    // The colour check only tells the buttons apart if their colours differ.
    QVERIFY(ClickRings::kLeftRgb != ClickRings::kRightRgb);
}

void TestClickRings::changedParts_data()
{
    // One press at `point` at 1000 ms; the capture grabs at `grabs` (ms) and
    // expects so many rings drawn and so many parts to read again.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QList<int>>("grabs");
    QTest::addColumn<QList<int>>("rings");
    QTest::addColumn<QList<int>>("parts");
    // The press is at 1000 ms: 990 is before it, 1000 its first frame, 1399 its last millisecond,
    // 1400 its end and 1450 after.
    const QList<int> grabs {990, 1000, 1200, 1399, 1400, 1450};
    QTest::newRow("inside: drawn while alive, wiped once after")
        << QPoint(100, 50) << grabs << QList<int> {0, 1, 1, 1, 0, 0} << QList<int> {0, 1, 2, 2, 1, 0};
    QTest::newRow("on the area's corner: still a ring")
        << QPoint(0, 0) << grabs << QList<int> {0, 1, 1, 1, 0, 0} << QList<int> {0, 1, 2, 2, 1, 0};
    QTest::newRow("left of the area: nothing")
        << QPoint(-1, 50) << grabs << QList<int> {0, 0, 0, 0, 0, 0} << QList<int> {0, 0, 0, 0, 0, 0};
    QTest::newRow("just past the right edge: nothing")
        << QPoint(kArea.width(), 50) << grabs << QList<int> {0, 0, 0, 0, 0, 0} << QList<int> {0, 0, 0, 0, 0, 0};
    QTest::newRow("first grab after the end: only the press's end is unseen")
        << QPoint(10, 10) << QList<int> {1500} << QList<int> {0} << QList<int> {0};
}

void TestClickRings::changedParts()
{
    QFETCH(QPoint, point);
    QFETCH(QList<int>, grabs);
    QFETCH(QList<int>, rings);
    QFETCH(QList<int>, parts);
    ClickRings clicks(kArea);
    clicks.press(1000, point, Button::Left);
    // Every changed part must equal the ring's bounds at age 0, whatever the age at the grab.
    const QRect where = ClickRings::ringOf(point, Button::Left, 0).bounds();
    for (int i = 0; i < grabs.size(); ++i) {
        QVector<QRect> changed;
        const QVector<ClickRing> drawn = clicks.advance(grabs.at(i), &changed);
        const QByteArray at = QByteArray::number(grabs.at(i)) + " ms";
        QVERIFY2(drawn.size() == rings.at(i), at.constData());
        QVERIFY2(changed.size() == parts.at(i), at.constData());
        for (const QRect &part : changed)
            QVERIFY2(part == where, at.constData());
    }
    // After the last grab every row expects the press to be finished.
    QVERIFY(!clicks.busy());
}

void TestClickRings::eachPressHasItsRing()
{
    // A left and, 100 ms later, a right press elsewhere: both shown, each
    // fading on its own time, in its own colour.
    ClickRings clicks(kArea);
    clicks.press(0, QPoint(40, 40), Button::Left);
    clicks.press(100, QPoint(150, 60), Button::Right);
    QVector<QRect> changed;
    // At 300 ms the left ring is 300 ms old (alpha 1 - 0.75^3, about 0.58) and the right one 200
    // ms (0.875), so the earlier press is fainter; rings come back in press order.
    const QVector<ClickRing> both = clicks.advance(300, &changed);
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(0).rgb, ClickRings::kLeftRgb);
    QCOMPARE(both.at(1).rgb, ClickRings::kRightRgb);
    QVERIFY(both.at(0).alpha < both.at(1).alpha);
    // At 450 ms the left ring has ended and only the right one, 350 ms old, is drawn.
    const QVector<ClickRing> right = clicks.advance(450, &changed);
    QCOMPARE(right.size(), 1);
    QCOMPARE(right.at(0).centre, QPoint(150, 60));
    QCOMPARE(changed.size(), 3);
}

void TestClickRings::drawing_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QPoint>("onStroke");
    QTest::addColumn<uint>("expected"); // 0xRRGGBB there
    // Points on the stroke are placed kRadius from the centre.
    const int r = ClickRings::kRadius;
    QTest::newRow("solid") << QPoint(50, 50) << 1.0 << QPoint(50 + r, 50) << uint(ClickRings::kLeftRgb);
    // 0x40 + (channel - 0x40) * 128 / 255, rounded.
    QTest::newRow("half faded") << QPoint(50, 50) << 128 / 255.0 << QPoint(50, 50 - r) << uint(0xa07820);
    // The clipped rows put the centre on the picture's corners, (0,0) and (99,79) of the 100x80
    // picture, and pick a stroke point still inside it.
    QTest::newRow("clipped at the top-left corner")
        << QPoint(0, 0) << 1.0 << QPoint(r, 0) << uint(ClickRings::kLeftRgb);
    QTest::newRow("clipped at the bottom-right corner")
        << QPoint(99, 79) << 1.0 << QPoint(99, 79 - r) << uint(ClickRings::kLeftRgb);
    // The centre lies kRadius left of the picture, so only the stroke's rightmost point, at x = 0,
    // falls inside.
    QTest::newRow("centre outside, stroke inside")
        << QPoint(-r, 40) << 1.0 << QPoint(0, 40) << uint(ClickRings::kLeftRgb);
}

void TestClickRings::drawing()
{
    QFETCH(QPoint, centre);
    QFETCH(double, alpha);
    QFETCH(QPoint, onStroke);
    QFETCH(uint, expected);
    // The picture's size differs from kArea; drawClickRing gets its size directly.
    Picture picture(QSize(100, 80));
    ClickRing ring = ClickRings::ringOf(centre, Button::Left, 0);
    ring.alpha = alpha;
    picture.draw(ring);
    // Only RGB changes where the stroke lies; the top byte keeps the grey's 0x80.
    QCOMPARE(picture.at(onStroke.x(), onStroke.y()), 0x80000000u | expected);
    QVERIFY(picture.paddingIntact());
    // The middle, where the pointer is, and everything beyond the ring's
    // reach keep the picture.
    const QRect reach = ring.bounds();
    for (int y = 0; y < picture.size.height(); ++y)
        for (int x = 0; x < picture.size.width(); ++x) {
            const QPoint d = QPoint(x, y) - centre;
            // Points within kRadius - 4 of the centre count as the middle that must stay
            // untouched.
            const bool inside = d.x() * d.x() + d.y() * d.y() < (ClickRings::kRadius - 4) * (ClickRings::kRadius - 4);
            if (inside || !reach.contains(x, y))
                QVERIFY2(picture.at(x, y) == Picture::kGrey, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

// No QApplication is created, so these tests must run without one.
QTEST_APPLESS_MAIN(TestClickRings)
#include "tst_clickrings.moc"
