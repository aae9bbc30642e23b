// The rules read when the overlay opens and a recording starts, as tables:
// whether the last area is offered on the screens of now, the screens'
// layout as the settings file keeps it, and the countdown's stored value.
#include "CountdownSetting.h"
#include "LastArea.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Screens = QList<QRect>;
// Lets a list of screen rectangles serve as a QTest column type.
Q_DECLARE_METATYPE(Screens)

class TestStartRules : public QObject
{
    Q_OBJECT

private slots:
    void lastAreaOffered_data();
    void lastAreaOffered();
    void layoutRoundTrip_data();
    void layoutRoundTrip();
    void layoutRefused_data();
    void layoutRefused();
    void lastAreaStored();
    void countdownParsed_data();
    void countdownParsed();
    void countdownRead_data();
    void countdownRead();
};

namespace {
const QRect fullHd(0, 0, 1920, 1080);
// Starts at x 1920, so it sits flush against the right edge of fullHd.
const QRect rightOfIt(1920, 0, 1280, 1024);
} // namespace

void TestStartRules::lastAreaOffered_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<Screens>("then");
    QTest::addColumn<Screens>("now");
    QTest::addColumn<bool>("offered");

    const QRect area(200, 200, 100, 60);
    QTest::newRow("same screen") << area << Screens {fullHd} << Screens {fullHd} << true;
    // Only the set of screens is compared, so the same rectangles listed in another order still
    // match.
    QTest::newRow("two screens listed in another order")
        << area << Screens {fullHd, rightOfIt} << Screens {rightOfIt, fullHd} << true;
    QTest::newRow("on the second screen")
        << QRect(2000, 100, 400, 300) << Screens {fullHd, rightOfIt} << Screens {fullHd, rightOfIt} << true;
    QTest::newRow("the screen's size changed")
        << area << Screens {fullHd} << Screens {QRect(0, 0, 1280, 1024)} << false;
    QTest::newRow("a screen unplugged") << area << Screens {fullHd, rightOfIt} << Screens {fullHd} << false;
    QTest::newRow("a screen plugged in") << area << Screens {fullHd} << Screens {fullHd, rightOfIt} << false;
    // The sizes are unchanged but the positions are swapped: 1920x1080 now sits at x 1280. The
    // layout therefore differs, and the area is not offered.
    QTest::newRow("screens swapped sides") << area << Screens {fullHd, rightOfIt}
                                           << Screens {QRect(1280, 0, 1920, 1080), QRect(0, 0, 1280, 1024)} << false;
    QTest::newRow("nothing remembered") << QRect() << Screens {} << Screens {fullHd} << false;
    // A null area is never offered, even when the screens match.
    QTest::newRow("no area, same screen") << QRect() << Screens {fullHd} << Screens {fullHd} << false;
    QTest::newRow("no screens now") << area << Screens {fullHd} << Screens {} << false;
    // A hand-edited file: the layout matches, the area lies off it.
    QTest::newRow("area off the desktop")
        << QRect(1900, 1000, 100, 100) << Screens {fullHd} << Screens {fullHd} << false;
    QTest::newRow("area the whole screen") << fullHd << Screens {fullHd} << Screens {fullHd} << true;
}

void TestStartRules::lastAreaOffered()
{
    QFETCH(QRect, area);
    QFETCH(Screens, then);
    QFETCH(Screens, now);
    QFETCH(bool, offered);
    // Takes the remembered pair of area and screens together with the current screens.
    QCOMPARE(LastArea::offered({area, then}, now), offered);
}

void TestStartRules::layoutRoundTrip_data()
{
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QString>("text");
    // Each screen is written as WxH followed by the signed x and y, with screens joined by commas.
    QTest::newRow("one") << Screens {fullHd} << "1920x1080+0+0";
    QTest::newRow("two") << Screens {fullHd, rightOfIt} << "1920x1080+0+0,1280x1024+1920+0";
    // A negative x replaces its '+' with the minus sign, as in "1280x1024-1280+0".
    QTest::newRow("left of the primary") << Screens {QRect(-1280, 0, 1280, 1024)} << "1280x1024-1280+0";
}

void TestStartRules::layoutRoundTrip()
{
    QFETCH(Screens, screens);
    QFETCH(QString, text);
    QCOMPARE(LastArea::layoutText(screens), text);
    // The text must parse back to the same list, so writing and reading agree in both directions.
    const std::optional<Screens> parsed = LastArea::parseLayout(text);
    QVERIFY(parsed);
    QCOMPARE(*parsed, screens);
}

void TestStartRules::layoutRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "a screen";
    QTest::newRow("no position") << "1920x1080";
    // A zero width makes the whole layout unreadable.
    QTest::newRow("empty screen") << "0x1080+0+0";
    QTest::newRow("one good, one not") << "1920x1080+0+0,nonsense";
    // The empty item after the comma is refused rather than skipped.
    QTest::newRow("trailing comma") << "1920x1080+0+0,";
    // The y value is far beyond the range of int.
    QTest::newRow("huge numbers") << "1920x1080+0+99999999999";
}

void TestStartRules::layoutRefused()
{
    QFETCH(QString, text);
    QVERIFY(!LastArea::parseLayout(text));
}

void TestStartRules::lastAreaStored()
{
    // Starts from nothing stored, in the settings under the temporary XDG_CONFIG_HOME that main
    // sets up.
    LastArea::forget();
    QCOMPARE(LastArea::read().area, QRect());
    const LastArea::Remembered kept {QRect(10, 20, 300, 200), {fullHd, rightOfIt}};
    LastArea::store(kept);
    QCOMPARE(LastArea::read().area, kept.area);
    QCOMPARE(LastArea::read().screens, kept.screens);
    // An area the file no longer reads is none, not a broken one.
    QSettings().setValue(LastArea::areaKey, "everywhere");
    QCOMPARE(LastArea::read().area, QRect());
    LastArea::forget();
    // forget also clears the remembered screens, not just the area.
    QCOMPARE(LastArea::read().screens, Screens());
}

void TestStartRules::countdownParsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds"); // -1: not understood
    QTest::newRow("none") << "0" << 0;
    QTest::newRow("three") << "3" << 3;
    QTest::newRow("five") << "5" << 5;
    // Surrounding blanks and a leading zero are accepted, but a sign, a unit or any value other
    // than 0, 3 or 5 is refused.
    QTest::newRow("blanks around") << " 5 " << 5;
    QTest::newRow("leading zero") << "03" << 3;
    QTest::newRow("not a choice") << "4" << -1;
    QTest::newRow("ten") << "10" << -1;
    QTest::newRow("signed") << "+3" << -1;
    QTest::newRow("negative") << "-3" << -1;
    QTest::newRow("with a unit") << "3 s" << -1;
    QTest::newRow("word") << "none" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestStartRules::countdownParsed()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const std::optional<int> parsed = CountdownSetting::parse(text);
    // An empty optional becomes -1 so it can be compared with the column.
    QCOMPARE(parsed.value_or(-1), seconds);
}

void TestStartRules::countdownRead_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("not set") << QVariant() << 0;
    QTest::newRow("three") << QVariant("3") << 3;
    QTest::newRow("five as a number") << QVariant(5) << 5;
    // A missing or unreadable stored value reads as 0, while an int of 5 reads the same as the
    // text "5".
    QTest::newRow("not understood") << QVariant("soon") << 0;
}

void TestStartRules::countdownRead()
{
    QFETCH(QVariant, stored);
    QFETCH(int, seconds);
    // Uses a separate INI file under the temporary config folder, cleared so the previous row's
    // value cannot carry over.
    QSettings settings(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("countdown.conf"), QSettings::IniFormat);
    settings.clear();
    if (stored.isValid())
        settings.setValue(CountdownSetting::key, stored);
    QCOMPARE(CountdownSetting::readFrom(settings), seconds);
}

// A custom main is needed so that XDG_CONFIG_HOME points at a temporary folder before the
// application object and any QSettings exist.
int main(int argc, char **argv)
{
    // The settings file of this process only, never the user's.
    QTemporaryDir config;
    // The folder is removed when config goes out of scope at the end of main, once the tests have
    // run.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    TestStartRules test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startrules.moc"
