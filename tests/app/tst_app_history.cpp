// The history of the real program in the test desktop, as a user meets it:
// the tray menu's "History" is usable only with stored uploads, the window
// opens in the bottom-right corner of the free area (tint2's panel is at the
// bottom), lists the uploads newest first in alternating colours, closes on a
// click elsewhere, and a removed upload stays removed even when the program
// is killed right after.
#include "DesktopSession.h"

#include <QApplication>
#include <QImage>
#include <QScreen>

using namespace DesktopSession;

namespace {

// The free area of the test desktop: the bottom panel takes 30 pixels.
const QRect freeArea(0, 0, 1920, 1050);

const QColor frameGrey(118, 121, 122);
const QColor headerGrey(0x80, 0x81, 0x82);
const QColor rowMain[2] = {QColor(0xe0, 0xe0, 0xe0), QColor(0xeb, 0xeb, 0xeb)};
const QColor rowRight[2] = {QColor(0xeb, 0xeb, 0xeb), QColor(0xf6, 0xf6, 0xf6)};
const QColor listBackground(236, 252, 255);

QImage screenImage() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

void clickAt(const QPoint& p, int button = 1)
{
    runTool("xdotool",
            {"mousemove", QString::number(p.x()), QString::number(p.y()), "sleep", "0.2", "click",
             QString::number(button)});
}

// The visible frame of the history window inside its X window: the grey
// border, found from the window's middle outwards.
QRect frameIn(const QImage& image, const QRect& window)
{
    const int midY = window.center().y();
    const int midX = window.center().x();
    int left = window.left();
    while (left < midX && image.pixelColor(left, midY) != frameGrey)
        ++left;
    int right = window.right();
    while (right > midX && image.pixelColor(right, midY) != frameGrey)
        --right;
    int top = window.top();
    while (top < midY && image.pixelColor(left + 3, top) != frameGrey)
        ++top;
    int bottom = window.bottom();
    while (bottom > midY && image.pixelColor(left + 3, bottom) != frameGrey)
        --bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void writeHistory(const Sandbox& sandbox, int uploads)
{
    QSettings settings(sandbox.settingsPath(), QSettings::IniFormat);
    // Not a first start, and no floating record button in the way.
    settings.setValue("first", false);
    settings.setValue("Show snap button", false);
    settings.setValue("Language", "en");
    if (uploads > 0) {
        settings.beginWriteArray("History");
        for (int i = 0; i < uploads; ++i) {
            settings.setArrayIndex(i);
            settings.setValue("Date", QDateTime(QDate(2024, 6, 1), QTime(10, i, 0)));
            settings.setValue("Url", QUrl(QStringLiteral("http://127.0.0.1:8080/v/%1").arg(i + 1)));
        }
        settings.endArray();
    }
    settings.sync();
}

QList<QUrl> storedUrls(const Sandbox& sandbox)
{
    QSettings settings(sandbox.settingsPath(), QSettings::IniFormat);
    QList<QUrl> urls;
    const int size = settings.beginReadArray("History");
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        urls.append(settings.value("Url").toUrl());
    }
    settings.endArray();
    return urls;
}

} // namespace

class TestAppHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void historyEntryFollowsTheStore_data();
    void historyEntryFollowsTheStore();
    void removedUploadStaysRemovedAfterAKill();
    void copyShowsThePopupAndLeavesTheLink();

private:
    QRect openTrayMenu();
    QRect chooseHistory(const QRect& menu);
    QRect openHistoryWindow();
    ProgramRunner programs;
    QString binary;
};

void TestAppHistory::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run inside tests/desktop/with-desktop.sh");
    QVERIFY2(trayIconsInPanel().isEmpty(), "a Vidlark tray icon is already docked");
}

void TestAppHistory::cleanup()
{
    programs.stopAll();
    waitFor([] { return trayIconsInPanel().isEmpty(); }, 5000);
}

// Right-clicks the tray icon; returns the menu's place on the screen.
QRect TestAppHistory::openTrayMenu()
{
    if (!waitFor([] { return trayIconsInPanel().size() == 1; }))
        return {};
    clickAt(trayIconsInPanel().first().center(), 3);
    if (!waitFor([] { return visibleProgramWindows().size() == 1; }, 5000))
        return {};
    return visibleProgramWindows().first();
}

// Clicks the menu's second entry, "History", of six.
QRect TestAppHistory::chooseHistory(const QRect& menu)
{
    const QPoint history(menu.left() + menu.width() / 3, menu.top() + menu.height() * 3 / 12);
    clickAt(history);
    QRect window;
    waitFor(
        [&] {
            const QList<QRect> windows = visibleProgramWindows();
            if (windows.size() != 1 || windows.first() == menu)
                return false;
            window = windows.first();
            return true;
        },
        5000);
    return window;
}

void TestAppHistory::historyEntryFollowsTheStore_data()
{
    QTest::addColumn<int>("uploads");
    QTest::newRow("three uploads") << 3;
    QTest::newRow("one upload") << 1;
    QTest::newRow("empty history") << 0;
}

void TestAppHistory::historyEntryFollowsTheStore()
{
    QFETCH(int, uploads);
    Sandbox sandbox;
    writeHistory(sandbox, uploads);
    programs.start(binary, sandbox);
    const QRect menu = openTrayMenu();
    QVERIFY2(menu.isValid(), "the tray menu opens on a right click");

    const QRect window = chooseHistory(menu);
    if (uploads == 0) {
        // A disabled entry does nothing: the menu stays and no window comes.
        QVERIFY(!window.isValid());
        QCOMPARE(visibleProgramWindows(), QList<QRect> {menu});
        runTool("xdotool", {"key", "Escape"});
        return;
    }
    QVERIFY2(window.isValid(), "choosing History opens the history window");
    // Bottom-right corner of the free area: right and bottom one pixel in
    // from the area's last column and row (x = right - width, y = bottom - height).
    QCOMPARE(window.right() + 1, freeArea.right());
    QCOMPARE(window.bottom() + 1, freeArea.bottom());

    // What it shows: a 230 x 284 frame, the header, then one 40-pixel row
    // per upload in alternating colours (the top, newest row in scheme 0 for
    // an odd count), then the list's background.
    QImage image;
    QVERIFY(waitFor(
        [&] {
            image = screenImage();
            return frameIn(image, window).size() == QSize(230, 284);
        },
        5000));
    const QRect frame = frameIn(image, window);
    // Sampled along the rows' top and bottom lines, clear of the texts: the
    // time's part at the left, the right part in the middle.
    const int left = frame.left() + 3;
    const int middle = frame.center().x();
    const int headerTop = frame.top() + 1;
    QCOMPARE(image.pixelColor(left, headerTop), headerGrey);
    QCOMPARE(image.pixelColor(left, headerTop + 40), headerGrey);
    for (int i = 0; i < uploads; ++i) {
        const int scheme = (uploads - i) % 2 == 1 ? 0 : 1;
        const int top = headerTop + 41 + 40 * i;
        for (int y : {top, top + 39}) {
            QCOMPARE(image.pixelColor(left, y), rowMain[scheme]);
            QCOMPARE(image.pixelColor(middle, y), rowRight[scheme]);
        }
    }
    QCOMPARE(image.pixelColor(left, headerTop + 41 + 40 * uploads), listBackground);

    // A click on the desktop takes the activation away: the window closes.
    clickAt(QPoint(300, 300));
    QVERIFY2(waitFor([] { return visibleProgramWindows().isEmpty(); }, 5000), "a click elsewhere closes the window");
}

// Opens the history window from the tray menu and waits until its frame is
// on the screen; returns the frame, or an empty rectangle.
QRect TestAppHistory::openHistoryWindow()
{
    const QRect menu = openTrayMenu();
    if (!menu.isValid())
        return {};
    const QRect window = chooseHistory(menu);
    if (!window.isValid())
        return {};
    QRect frame;
    waitFor(
        [&] {
            frame = frameIn(screenImage(), window);
            return frame.size() == QSize(230, 284);
        },
        5000);
    return frame.size() == QSize(230, 284) ? frame : QRect();
}

// The centre of a button of the top row, counted from the right: 0 "Remove
// record", 1 "Open link in browser", 2 "Copy to clipboard". The buttons are
// 16 pixels wide, 10 apart, the last one 10 pixels before the end of the
// row's right part: walk left from the scroll bar over the right part's
// colour to the last button.
static QPoint topRowButton(const QImage& image, const QRect& frame, int fromRight, const QColor& rightColor)
{
    const int rowY = frame.top() + 1 + 41 + 20;
    int x = frame.right() - 1;
    while (x > frame.left() && image.pixelColor(x, rowY) != rightColor)
        --x;
    while (x > frame.left() && image.pixelColor(x, rowY) == rightColor)
        --x;
    return QPoint(x - 7 - 26 * fromRight, rowY);
}

void TestAppHistory::removedUploadStaysRemovedAfterAKill()
{
    Sandbox sandbox;
    writeHistory(sandbox, 3);
    QProcess* program = programs.start(binary, sandbox);
    const QRect frame = openHistoryWindow();
    QVERIFY2(frame.isValid(), "the history window opens");

    // The top row is the newest upload, in scheme 0 with three rows.
    const QPoint remove = topRowButton(screenImage(), frame, 0, rowRight[0]);
    QVERIFY(remove.x() > frame.center().x());
    clickAt(remove);

    QVERIFY2(waitFor([&] { return storedUrls(sandbox).size() == 2; }, 5000), "the removal is written at once");
    program->kill();
    program->waitForFinished(5000);
    QCOMPARE(storedUrls(sandbox), (QList<QUrl> {QUrl("http://127.0.0.1:8080/v/1"), QUrl("http://127.0.0.1:8080/v/2")}));
}

void TestAppHistory::copyShowsThePopupAndLeavesTheLink()
{
    Sandbox sandbox;
    writeHistory(sandbox, 3);
    programs.start(binary, sandbox);
    const QRect frame = openHistoryWindow();
    QVERIFY2(frame.isValid(), "the history window opens");
    const QList<QRect> before = visibleProgramWindows();
    QCOMPARE(before.size(), 1);

    // With three rows the top (newest) row is in scheme 0, whose right part
    // differs from the scroll bar's colour.
    clickAt(topRowButton(screenImage(), frame, 2, rowRight[0]));

    // The same popup as after an upload, centred on the screen, beside the
    // history window, which stays open.
    QRect popup;
    QVERIFY2(waitFor(
                 [&] {
                     for (const QRect& w : visibleProgramWindows()) {
                         if (!before.contains(w))
                             popup = w;
                     }
                     return popup.isValid();
                 },
                 5000),
             "the popup appears");
    QVERIFY2(qAbs(popup.center().x() - 960) <= 1 && qAbs(popup.center().y() - 540) <= 1,
             qPrintable(QStringLiteral("popup at %1,%2").arg(popup.x()).arg(popup.y())));
    QVERIFY(visibleProgramWindows().contains(before.first()));
    QCOMPARE(runTool("xclip", {"-o", "-selection", "clipboard"}), QStringLiteral("http://127.0.0.1:8080/v/3"));
}

VIDLARK_TEST_MAIN(QApplication, TestAppHistory)
#include "tst_app_history.moc"
