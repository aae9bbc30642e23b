// The tray controller's side of an upload, in-process, with real HTTP to a
// server on 127.0.0.1: the address asked for, the progress window, and what
// each answer leads to (clipboard, popup, share page, history, message box).
// The browser is caught through the URL handlers of QDesktopServices.
#include "../app/TestHome.h"
#include "../support/LoopbackHttpServer.h"

#include "CurrentLanguage.h"
#include "HistoryManager.h"
#include "MainWindow.h"
#include "PopupNotify.h"
#include "ProgressWidget.h"
#include "ServiceAddress.h"
#include "StartUp.h"
#include "UploadOutcome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUrlQuery>

#include <memory>

namespace {
// Put on the clipboard before every test, so a test can prove that an outcome left the clipboard
// alone by finding this text still there.
const QString sentinel = QStringLiteral("what the user copied before");
// The English text that opens the error box when the answer is not a link; answers() adds the
// "recording is kept" line and the file path after it.
const QString serviceDown = QStringLiteral("Service temporarily not working. Please try again later");

// What catchBoxes() reads from a message box before closing it, so a test can check the icon,
// title and text once the box is gone.
struct CaughtBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Returns the first top-level widget that is a T, or nullptr if none is; the progress window and
// the popup are found this way because the window creates them itself.
template <typename T>
T* topLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget))
            return found;
    }
    return nullptr;
}
} // namespace

// Receives what QDesktopServices::openUrl would hand to the browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT
public:
    // The URLs handed to the browser, in the order they were opened; init() empties it, so each
    // test sees only its own.
    QList<QUrl> urls;
public slots:
    // The name must match the "openUrl" string given to setUrlHandler, because QDesktopServices
    // calls the handler by that name.
    void openUrl(const QUrl& url) { urls.append(url); }
};

class TestAppUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadAddress_data();
    void uploadAddress();
    void answers_data();
    void answers();
    void transferErrorGivesOneBox();

private:
    void createWindow(const QString& language);
    void upload(const QByteArray& data, int share);
    // Closes every message box that opens, remembering what it said.
    void catchBoxes();

    // Created again for each test in init(), so no held request or log of requests carries over
    // from one test to the next.
    std::unique_ptr<Loopback::HttpServer> server;
    std::unique_ptr<MainWindow> window;
    BrowserCatcher browser;
    // Holds the files passed to the window; upload() numbers them, so each test run gets a new
    // path.
    QTemporaryDir recordings;
    QString uploadedFile;
    int fileCount = 0;
    QList<CaughtBox> boxes;
    // Polls for modal boxes every 20 ms; a timer still fires while QMessageBox runs its own event
    // loop, so a box cannot block a test.
    QTimer boxWatcher;
};

void TestAppUpload::initTestCase()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    // Both schemes go to the catcher, so no test opens a real browser, and a share page can be
    // checked from browser.urls.
    QDesktopServices::setUrlHandler("http", &browser, "openUrl");
    QDesktopServices::setUrlHandler("https", &browser, "openUrl");
    boxWatcher.setInterval(20);
    connect(&boxWatcher, &QTimer::timeout, this, &TestAppUpload::catchBoxes);
    boxWatcher.start();
}

void TestAppUpload::init()
{
    // Removes any translator left by the last test's language, so each test starts with
    // untranslated text until createWindow sets its own.
    qDeleteAll(qApp->findChildren<QTranslator*>());
    currentLanguage.clear();
    QSettings settings;
    // Clears the stored history and settings, so HistoryManager counts and "History" array reads
    // start at zero.
    settings.clear();
    settings.sync();
    server = std::make_unique<Loopback::HttpServer>();
    QVERIFY(server->isListening());
    browser.urls.clear();
    boxes.clear();
    // Each test starts from this known clipboard text.
    QApplication::clipboard()->setText(sentinel);
}

void TestAppUpload::cleanup()
{
    // The window goes first, while the server it may still be talking to is alive; the server
    // follows.
    window.reset();
    server.reset();
}

void TestAppUpload::catchBoxes()
{
    // Only a QMessageBox counts; any other modal widget is left open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    boxes.append({box->icon(), box->windowTitle(), box->text()});
    // Clicking Ok ends the box's exec() and lets the code that opened it go on.
    box->button(QMessageBox::Ok)->click();
}

void TestAppUpload::createWindow(const QString& language)
{
    QSettings settings;
    // The service address gets a trailing slash on purpose; uploadAddress shows that a trailing
    // slash is dropped when the address is built.
    settings.setValue(QString::fromLatin1(serviceUrlKey), server->baseUrl() + QStringLiteral("/"));
    // "first" set to false skips whatever the program does on its first start.
    settings.setValue(QStringLiteral("first"), false);
    settings.setValue(QStringLiteral("Language"), language);
    settings.sync();
    window = std::make_unique<MainWindow>();
    // Runs the events queued while the window was built before the test looks for its widgets.
    QCoreApplication::processEvents();
}

// Hands over a recording as the overlay does: a file of its own.
void TestAppUpload::upload(const QByteArray& data, int share)
{
    // A new path on each call: after a successful upload the file is gone (answers() checks this),
    // so it cannot be used again.
    uploadedFile = recordings.filePath(QStringLiteral("upload-%1.mp4").arg(++fileCount));
    QFile file(uploadedFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
    file.close();
    // A share below zero means plain upload; any other value, including one with no share target
    // such as 7, takes the share slot.
    if (share < 0)
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onRecordingUpload", Q_ARG(QString, uploadedFile)));
    else
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onRecordingUploadAndShare", Q_ARG(QString, uploadedFile),
                                          Q_ARG(int, share)));
}

void TestAppUpload::uploadAddress_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("expected");
    // As the rows show, the path is the service address with surrounding blanks and trailing
    // slashes removed, then "/upload.php" and the size as width and height.
    QTest::newRow("default service") << defaultServiceUrl()
                                     << QStringLiteral("http://127.0.0.1:8470/upload.php?width=640&height=480");
    QTest::newRow("https host") << QStringLiteral("https://videos.example")
                                << QStringLiteral("https://videos.example/upload.php?width=640&height=480");
    QTest::newRow("trailing slash") << QStringLiteral("https://videos.example/")
                                    << QStringLiteral("https://videos.example/upload.php?width=640&height=480");
    QTest::newRow("blanks and slashes") << QStringLiteral(" http://h:81// ")
                                        << QStringLiteral("http://h:81/upload.php?width=640&height=480");
    QTest::newRow("service under a path")
        << QStringLiteral("https://example.org/vidlark")
        << QStringLiteral("https://example.org/vidlark/upload.php?width=640&height=480");
}

void TestAppUpload::uploadAddress()
{
    QFETCH(QString, service);
    QFETCH(QString, expected);
    QCOMPARE(uploadUrl(service, 640, 480), QUrl(expected));
    // The string form is compared as well, so the exact spelling of the address is checked too.
    QCOMPARE(uploadUrl(service, 640, 480).toString(), expected);
}

void TestAppUpload::answers_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("share"); // -1: upload only
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QString>("page"); // the page opened, without its query
    QTest::addColumn<QString>("key"); // its query item carrying the share link
    QTest::addColumn<QString>("value"); // the share link, decoded

    const QString link = QStringLiteral("https://videos.example/v/Ab3");
    // An empty page means nothing is opened in the browser; an empty key means the opened page is
    // compared whole instead of by its query item.
    QTest::newRow("https link, no sharing") << "en" << -1 << link << true << QString() << QString() << QString();
    QTest::newRow("http link, no sharing")
        << "es" << -1 << QStringLiteral("http://127.0.0.1:8470/v/9") << true << QString() << QString() << QString();
    QTest::newRow("share to 0") << "en" << 0 << link << true << "https://www.facebook.com/sharer/sharer.php"
                                << "u" << link + "?lang=en";
    QTest::newRow("share to 1") << "en" << 1 << link << true << "https://twitter.com/intent/tweet"
                                << "url" << link + "?lang=en";
    // Interface language "br" shows up as "lang=pt" in the shared link.
    QTest::newRow("share to 1, Portuguese interface") << "br" << 1 << link << true << "https://twitter.com/intent/tweet"
                                                      << "url" << link + "?lang=pt";
    QTest::newRow("share to 0, Spanish interface")
        << "es" << 0 << link << true << "https://www.facebook.com/sharer/sharer.php"
        << "u" << link + "?lang=es";
    QTest::newRow("share to 2 opens the video's own page")
        << "en" << 2 << link << true << link + "?lang=en" << QString() << QString();
    // The existing query is kept, and "?lang=en" is put after it as plain text.
    QTest::newRow("answer that already holds a query")
        << "en" << 1 << link + "?t=5&x=1" << true << "https://twitter.com/intent/tweet"
        << "url" << link + "?t=5&x=1?lang=en";
    QTest::newRow("share target that does not exist")
        << "en" << 7 << link << true << QString() << QString() << QString();
    // isLink false rows: the answer must be taken as an error, the box appears, and nothing is
    // recorded, copied or opened.
    QTest::newRow("leading blank") << "en" << -1 << " " + link << false << QString() << QString() << QString();
    QTest::newRow("upper-case scheme") << "en" << -1 << QStringLiteral("HTTPS://VIDEOS.EXAMPLE/v/Ab3") << false
                                       << QString() << QString() << QString();
    QTest::newRow("empty answer") << "en" << -1 << QString() << false << QString() << QString() << QString();
    QTest::newRow("error text, sharing asked")
        << "en" << 1 << QStringLiteral("upload failed") << false << QString() << QString() << QString();
}

void TestAppUpload::answers()
{
    QFETCH(QString, language);
    QFETCH(int, share);
    QFETCH(QString, answer);
    QFETCH(bool, isLink);
    QFETCH(QString, page);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Returning no response holds the request unanswered until answerHeld(), so the progress
    // window can be checked while the upload waits.
    server->setHandler([](const Loopback::HttpRequest&) { return std::optional<Loopback::HttpResponse>(); });
    createWindow(language);
    auto* progress = topLevel<ProgressWidget>();
    auto* popup = topLevel<PopupNotify>();
    QVERIFY(progress && popup);
    QVERIFY(!progress->isVisible());

    upload(QByteArray(64 * 1024, 'v'), share);
    // The body is on its way and the answer is held: the window shows the
    // progress, centred on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 20000);
    // The progress reaches 100 before any answer, because the whole body has been sent and only
    // the reply is held.
    QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 100, 20000);
    const QSize screen = window->screen()->geometry().size();
    QCOMPARE(progress->size(), QSize(372, 155));
    QCOMPARE(progress->pos(), UploadOutcome::centredOnScreen(screen, progress->size()));

    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 20000);
    server->answerHeld({200, answer.toLatin1()});
    // Waits for either outcome (a box, or a history record) before checking which one it was.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty() || HistoryManager::instance()->count() > 0, 20000);
    QTRY_VERIFY(!progress->isVisible());

    const QList<HistoryRecord> records = HistoryManager::instance()->records();
    if (!isLink) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        if (language == QLatin1String("en")) {
            QCOMPARE(boxes[0].title, QStringLiteral("Upload error"));
            // Only in English is the exact text checked; other languages only need the one
            // Critical box.
            QCOMPARE(boxes[0].text, serviceDown + QStringLiteral("\n\nThe recording is kept in ") + uploadedFile);
        }
        // The recording stays on disk after a failed answer, at the path the box names.
        QVERIFY(QFileInfo::exists(uploadedFile));
        QVERIFY(records.isEmpty());
        QVERIFY(browser.urls.isEmpty());
        QCOMPARE(QApplication::clipboard()->text(), sentinel);
        QVERIFY(!popup->isVisible());
        return;
    }

    QVERIFY(boxes.isEmpty());
    // The service holds the video now.
    QVERIFY(!QFileInfo::exists(uploadedFile));
    // One record, holding the bare answer, in memory and in the store.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].url, QUrl(answer));
    // The record's date must be within ten minutes of now, either way, which lets a slow machine
    // pass.
    QVERIFY(qAbs(records[0].date.secsTo(QDateTime::currentDateTime())) < 600);
    QSettings stored;
    // Reads the stored "History" array straight from QSettings, showing that the record is saved
    // as well as kept in memory.
    QCOMPARE(stored.beginReadArray(QStringLiteral("History")), 1);
    stored.setArrayIndex(0);
    QCOMPARE(stored.value(QStringLiteral("Url")).toUrl(), QUrl(answer));
    stored.endArray();

    if (share < 0) {
        QCOMPARE(QApplication::clipboard()->text(), answer);
        QVERIFY(popup->isVisible());
        if (language == QLatin1String("en"))
            QCOMPARE(popup->text(), QStringLiteral("Video link copied to clipboard"));
        else
            QVERIFY(!popup->text().isEmpty() && popup->text() != QStringLiteral("Video link copied to clipboard"));
        QCOMPARE(popup->pos(), UploadOutcome::centredOnScreen(screen, popup->size()));
        QVERIFY(browser.urls.isEmpty());
    } else {
        QCOMPARE(QApplication::clipboard()->text(), sentinel);
        QVERIFY(!popup->isVisible());
        if (page.isEmpty()) {
            QVERIFY(browser.urls.isEmpty());
        } else {
            QCOMPARE(browser.urls.size(), 1);
            const QUrl opened = browser.urls[0];
            if (key.isEmpty()) {
                QCOMPARE(opened, QUrl(page));
            } else {
                // The page is compared without its query, and the query must have exactly one
                // item, the share link, decoded.
                QCOMPARE(opened.adjusted(QUrl::RemoveQuery).toString(), page);
                const QUrlQuery query(opened);
                QCOMPARE(query.queryItems().size(), 1);
                QCOMPARE(query.queryItemValue(key, QUrl::FullyDecoded), value);
            }
        }
    }

    // The tray's "History" entry is usable now.
    emit window->findChild<QSystemTrayIcon*>()->activated(QSystemTrayIcon::Context);
    QVERIFY(window->findChild<QAction*>(QStringLiteral("HistoryAction"))->isEnabled());
}

void TestAppUpload::transferErrorGivesOneBox()
{
    // A 500 status with a body that looks like a link must still count as a failed transfer.
    server->setHandler([](const Loopback::HttpRequest& request) {
        if (request.target.startsWith("/upload.php"))
            return std::optional<Loopback::HttpResponse>({500, "https://videos.example/v/never"});
        return std::optional<Loopback::HttpResponse>({404, {}});
    });
    createWindow(QStringLiteral("en"));
    upload(QByteArray(1000, 'v'), -1);
    // A transfer error opens a box marked Information, while a bad answer opens one marked
    // Critical.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
    // Anything still queued behind the first box has had its turn.
    QTest::qWait(300);
    // Still one box after the wait, so the failure was reported only once.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Information);
    QCOMPARE(boxes[0].title, QStringLiteral("Upload error"));
    QVERIFY(boxes[0].text.endsWith(QStringLiteral("\n\nThe recording is kept in ") + uploadedFile));
    QVERIFY(QFileInfo::exists(uploadedFile));
    QVERIFY(!topLevel<ProgressWidget>()->isVisible());
    QCOMPARE(HistoryManager::instance()->count(), 0);
    QCOMPARE(QApplication::clipboard()->text(), sentinel);
}

VIDLARK_TEST_MAIN(QApplication, TestAppUpload)
#include "tst_app_upload.moc"
