// The popup and the progress window as the user sees them: sizes, the fade
// that hides the popup by itself, the painted bar read back pixel by pixel,
// and the percentage that follows the bar.
#include "PopupNotify.h"
#include "ProgressBar.h"
#include "ProgressWidget.h"
#include "ResourcePaths.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

namespace {
// Colours the progress bar is expected to paint: the orange of its upper half, the orange of its
// lower half and the grey of its frame. They are always compared through near(), never exactly.
const QColor upperOrange(220, 142, 38);
const QColor lowerOrange(225, 157, 69);
const QColor frameGrey(134, 135, 136);

// True when each of red, green and blue differs by at most tolerance; alpha is not compared. For
// example, (220,142,38) and (230,150,30) match at the default 12, since the largest gap is 10.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A looser test than the per-row checks in barFill, used only to decide filled against not filled;
// the exact colour of each row is checked separately at the default tolerance.
bool isOrange(QColor c) { return near(c, upperOrange, 20) || near(c, lowerOrange, 20); }

// ARGB32 lets pixelColor read alpha as well as colour. The image is in device pixels, so it is
// devicePixelRatio times the widget size, as popupLook checks.
QImage render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name reads with QFETCH.
class TestNotify : public QObject
{
    Q_OBJECT

private slots:
    void popupFitsItsText_data();
    void popupFitsItsText();
    void popupTextChangeWhileShownResizesInPlace();
    void popupHidesItself();
    void popupShownAgainStartsOver();
    void popupLook();

    void barFill_data();
    void barFill();
    void percentageFollowsTheBar_data();
    void percentageFollowsTheBar();
    void loadingTextFollowsTheLanguage();
};

void TestNotify::popupFitsItsText_data()
{
    QTest::addColumn<QString>("text");
    // The empty text checks the size formula at zero text width; the Portuguese row checks a long
    // line with accented letters.
    QTest::newRow("empty") << QString();
    QTest::newRow("message") << QStringLiteral("Video link copied to clipboard");
    QTest::newRow("portuguese") << QStringLiteral("O link de vídeo está copiado em área de transferência");
}

void TestNotify::popupFitsItsText()
{
    QFETCH(QString, text);
    PopupNotify popup;
    popup.setText(text);
    // The expected box is the text's advance in 13-point Arial Semibold plus 50 pixels across, and
    // the font's height plus 25 down. For example, a text 200 pixels wide in a 16-pixel-high font
    // gives 250 by 41.
    const QFontMetrics metrics(QFont(QStringLiteral("Arial Semibold"), 13));
    const QSize expected(metrics.horizontalAdvance(text) + 50, metrics.height() + 25);
    // Minimum and maximum both equal the expected size, so the popup is fixed to its text even
    // before it is shown.
    QCOMPARE(popup.minimumSize(), expected);
    QCOMPARE(popup.maximumSize(), expected);
    popup.showPopup();
    QCOMPARE(popup.size(), expected);
    QCOMPARE(popup.text(), text);
    // Every letter inside the box.
    QVERIFY(popup.findChild<QLabel*>()->sizeHint().width() <= expected.width());
}

void TestNotify::popupTextChangeWhileShownResizesInPlace()
{
    PopupNotify popup;
    popup.setText(QStringLiteral("short"));
    // A known position, so the check after the text change can tell a resize from a move.
    popup.move(120, 90);
    popup.showPopup();
    const QSize before = popup.size();
    popup.setText(QStringLiteral("a much longer line of text"));
    QVERIFY(popup.width() > before.width());
    QCOMPARE(popup.pos(), QPoint(120, 90));
    QVERIFY(popup.isVisible());
}

void TestNotify::popupHidesItself()
{
    PopupNotify popup;
    popup.setText(QStringLiteral("Video link copied to clipboard"));
    popup.showPopup();
    QVERIFY(popup.isVisible());
    QVERIFY(popup.windowOpacity() < 0.5); // fading in from transparent
    // The test waits on the real fade instead of driving it, so each stage gets up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(popup.windowOpacity(), 1.0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 10000);
    // Once hidden, the opacity must end at 0.
    QTRY_COMPARE(popup.windowOpacity(), 0.0);
}

void TestNotify::popupShownAgainStartsOver()
{
    PopupNotify popup;
    popup.setText(QStringLiteral("Video link copied to clipboard"));
    popup.showPopup();
    QTRY_COMPARE_WITH_TIMEOUT(popup.windowOpacity(), 1.0, 10000);
    // A second showPopup while fully opaque must restart the fade from near transparent, not keep
    // the popup at full opacity; on failure the opacity is printed.
    popup.showPopup();
    QVERIFY(popup.isVisible());
    QVERIFY2(popup.windowOpacity() < 0.5, qPrintable(QString::number(popup.windowOpacity())));
    QTRY_COMPARE_WITH_TIMEOUT(popup.windowOpacity(), 1.0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 10000);
}

// Yellow-green text on a half-transparent black box.
void TestNotify::popupLook()
{
    PopupNotify popup;
    // Wide letters, so the text leaves enough pixels to count.
    popup.setText(QStringLiteral("MMMM"));
    popup.showPopup();
    const QImage image = render(popup);
    QCOMPARE(image.size(), popup.size() * popup.devicePixelRatio());
    // Six pixels in from the left at mid-height lies on the box, left of the text. It must be
    // black at about half alpha: 127 of 255, within 2.
    const QColor inside = image.pixelColor(6, image.height() / 2);
    QCOMPARE(inside.red(), 0);
    QVERIFY2(qAbs(inside.alpha() - 127) <= 2, qPrintable(QString::number(inside.alpha())));
    // Counts nearly opaque pixels within 30 per channel of the text colour; more than 20 show that
    // the text was drawn in that colour.
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && near(c, QColor(187, 217, 20), 30))
                ++textPixels;
        }
    }
    QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
}

void TestNotify::barFill_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("fill"); // pixels of the 294-pixel inner width
    // fill is value percent of 294, truncated: 33 gives 97.02, so 97, and 67 gives 196.98, so 196.
    // Values outside 0 to 100 leave the bar empty.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("half") << 50 << 147;
    QTest::newRow("a third truncated") << 33 << 97;
    QTest::newRow("two thirds truncated") << 67 << 196;
    QTest::newRow("full") << 100 << 294;
    QTest::newRow("above the range ignored") << 150 << 0;
    QTest::newRow("below the range ignored") << -5 << 0;
}

// A bar 300 pixels wide (40 high, so the rows read lie between the rounded
// corners), read back: the two oranges from the inner left edge
// as far as the value reaches and no further, the grey frame around.
void TestNotify::barFill()
{
    QFETCH(int, value);
    QFETCH(int, fill);
    ProgressBar bar;
    bar.setFixedSize(300, 40);
    bar.setValue(value);
    const QImage image = render(bar);

    const int upper = 15; // a row in the darker half
    const int lower = 24; // a row in the lighter half
    // Column 1 at mid-height lies on the frame, which must be grey within 40.
    QVERIFY(near(image.pixelColor(1, 20), frameGrey, 40));
    // Columns 3 to 296 are the 294-pixel inner width. A column counts as filled when x < 3 + fill;
    // for example, value 50 fills columns 3 to 149.
    for (int x = 3; x < 297; ++x) {
        const bool filled = x < 3 + fill;
        // The rounded ends are antialiased: leave their edge pixels alone.
        if (qAbs(x - (3 + fill)) <= 1 || (fill > 0 && x <= 4))
            continue;
        // Both rows must agree with the expected state: orange inside the fill, not orange beyond
        // it.
        QCOMPARE(isOrange(image.pixelColor(x, upper)), filled);
        QCOMPARE(isOrange(image.pixelColor(x, lower)), filled);
        // Inside the fill each row must also match its own orange at the default tolerance, so
        // swapped halves fail.
        if (filled) {
            QVERIFY(near(image.pixelColor(x, upper), upperOrange));
            QVERIFY(near(image.pixelColor(x, lower), lowerOrange));
        }
    }
}

void TestNotify::percentageFollowsTheBar_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("steps"); // testTimer() calls after the values
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("text");
    // Each row lists the values given to setValue in order, then the number of testTimer() calls.
    // bar is value() afterwards, and -1 with empty text when nothing was ever set.
    QTest::newRow("nothing yet") << QList<int> {} << 0 << -1 << QString();
    QTest::newRow("first report of 0") << QList<int> {0} << 0 << 0 << QStringLiteral("0%");
    QTest::newRow("climbing") << QList<int> {0, 12, 42} << 0 << 42 << QStringLiteral("42%");
    QTest::newRow("same value twice") << QList<int> {42, 42} << 0 << 42 << QStringLiteral("42%");
    // 101 and -1 fall outside 0 to 100 and leave 42 in place, so they are ignored, not clamped.
    QTest::newRow("out of range ignored") << QList<int> {42, 101, -1} << 0 << 42 << QStringLiteral("42%");
    QTest::newRow("next upload starts over") << QList<int> {100, 3} << 0 << 3 << QStringLiteral("3%");
    QTest::newRow("step up") << QList<int> {41} << 1 << 42 << QStringLiteral("42%");
    // One timer step from 41 gives 42; from 100 it wraps to 0.
    QTest::newRow("step past the end wraps") << QList<int> {100} << 1 << 0 << QStringLiteral("0%");
}

void TestNotify::percentageFollowsTheBar()
{
    QFETCH(QList<int>, values);
    QFETCH(int, steps);
    QFETCH(int, bar);
    QFETCH(QString, text);
    ProgressWidget window;
    for (int v : values)
        window.setValue(v);
    for (int i = 0; i < steps; ++i)
        window.testTimer();
    QCOMPARE(window.value(), bar);
    QCOMPARE(window.percentText(), text);
}

void TestNotify::loadingTextFollowsTheLanguage()
{
    ProgressWidget window;
    auto label = [&window] {
        // Finds the loading label among all child labels by the start of its text in English or
        // Portuguese; empty when none matches.
        for (QLabel* l : window.findChildren<QLabel*>()) {
            if (l->text().startsWith(QStringLiteral("Loading"))
                || l->text().startsWith(QStringLiteral("Descarregamento")))
                return l->text();
        }
        return QString();
    };
    QCOMPARE(label(), QStringLiteral("Loading, please wait..."));
    QTranslator translator;
    // Installing the translator sends a language change event, which the window must answer by
    // retranslating its label.
    QVERIFY(translator.load(ResourcePaths::translation(QStringLiteral("br"))));
    QCoreApplication::installTranslator(&translator);
    // processEvents delivers the language change; QTRY_VERIFY still retries in case the label
    // updates later.
    QCoreApplication::processEvents();
    QTRY_VERIFY(label().startsWith(QStringLiteral("Descarregamento")));
    // Removing the translator must bring back the English text, and it leaves no translator
    // installed for the rest of the run.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(label(), QStringLiteral("Loading, please wait..."));
}

// QTEST_MAIN creates a full QApplication, which the widgets these tests build and grab require.
QTEST_MAIN(TestNotify)
#include "tst_notify.moc"
