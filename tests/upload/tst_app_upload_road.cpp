// The whole road of an upload through the real program in the test desktop,
// as a user takes it: record an area, press upload (or a share button), watch
// the progress window and the popup, find the link on the clipboard or in
// the browser, and fetch the video back through the link. The service is a
// small HTTP server of this test on 127.0.0.1; the browser is a stand-in
// xdg-open first on PATH that writes down what it was asked to open.
#include "../app/DesktopInput.h"
#include "../app/DesktopSession.h"
#include "../support/LoopbackHttpServer.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QUrlQuery>

using namespace DesktopSession;

namespace {

using DesktopInput::clickAt;
using DesktopInput::dragFromTo;
using DesktopInput::redDotIn;
using DesktopInput::xdo;

const QByteArray boundaryEnd = "\r\n--Wq9OCivza--\r\n";

// The overlay's panels are 43 pixels high; the one whose top edge is `top`.
QRect panelAt(int top)
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds()) {
        if (w.geometry.height() == 43 && w.geometry.top() == top)
            return w.geometry;
    }
    return {};
}

// A visible window of the program with exactly this size.
QRect windowOfSize(QSize size)
{
    for (const ProgramWindow& w : visibleProgramWindowsWithIds()) {
        if (w.geometry.size() == size)
            return w.geometry;
    }
    return {};
}

// The popup: a short, wide window centred on the screen.
QRect popupWindow()
{
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    for (const ProgramWindow& w : visibleProgramWindowsWithIds()) {
        const QRect g = w.geometry;
        if (g.height() < 80 && g.width() > 150 && (g.center() - centre).manhattanLength() <= 4)
            return g;
    }
    return {};
}

QString clipboardText() { return runTool("xclip", {"-o", "-selection", "clipboard"}); }

QString probeVideo(const QString& file)
{
    return runTool("ffprobe",
                   {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height", "-of",
                    "csv=p=0", file})
        .trimmed();
}

} // namespace

class TestAppUploadRoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadAsAUserWould();
    void shareAsAUserWould();

private:
    void prepareUser();
    QRect recordAnArea();
    QByteArray fetch(const QString& link);

    ProgramRunner programs;
    QProcess* program = nullptr;
    QString binary;
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<Loopback::HttpServer> server;
    QString openedFile;
    // What the service received, by the path of its link.
    QMap<QByteArray, QByteArray> videos;
    bool holdUploads = true;
};

void TestAppUploadRoad::init()
{
    binary = qEnvironmentVariable("VIDLARK_BIN");
    QVERIFY2(QFileInfo(binary).isExecutable(), "VIDLARK_BIN must name the built program");
    QVERIFY2(trayIconsInPanel().isEmpty(), "a Vidlark tray icon is already docked");

    videos.clear();
    holdUploads = true;
    server = std::make_unique<Loopback::HttpServer>();
    QVERIFY(server->isListening());
    server->setHandler([this](const Loopback::HttpRequest& request) -> std::optional<Loopback::HttpResponse> {
        if (request.method == "GET" && videos.contains(request.target))
            return Loopback::HttpResponse {200, videos.value(request.target), "video/mp4"};
        if (request.method != "POST" || !request.target.startsWith("/upload.php?"))
            return Loopback::HttpResponse {404, "not here"};
        // The one part's content: after its headers, before the closing
        // boundary.
        const qsizetype start = request.body.indexOf("\r\n\r\n") + 4;
        if (start < 4 || !request.body.endsWith(boundaryEnd))
            return Loopback::HttpResponse {400, "bad body"};
        const QByteArray path = "/v/" + QByteArray::number(videos.size() + 1);
        videos.insert(path, request.body.mid(start, request.body.size() - start - boundaryEnd.size()));
        if (holdUploads)
            return std::nullopt;
        return Loopback::HttpResponse {200, server->baseUrl().toLatin1() + path};
    });
    prepareUser();
}

void TestAppUploadRoad::cleanup()
{
    programs.stopAll();
    waitFor([] { return trayIconsInPanel().isEmpty(); }, 5000);
    server.reset();
    sandbox.reset();
}

// A user whose service is this test's server, whose browser is the stand-in,
// and who has seen the first start already (no floating button in the way).
void TestAppUploadRoad::prepareUser()
{
    sandbox = std::make_unique<Sandbox>();
    QSettings settings(sandbox->settingsPath(), QSettings::IniFormat);
    settings.setValue("first", false);
    settings.setValue("Show snap button", false);
    settings.setValue("Language", "en");
    settings.setValue("Service URL", server->baseUrl());
    settings.sync();

    const QString bin = sandbox->root.path() + "/bin";
    QDir().mkpath(bin);
    openedFile = sandbox->root.path() + "/opened.txt";
    QFile script(bin + "/xdg-open");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VIDLARK_OPENED_FILE\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    sandbox->env.insert("PATH", bin + ":" + sandbox->env.value("PATH"));
    sandbox->env.insert("VIDLARK_OPENED_FILE", openedFile);
    // A desktop environment of its own would pick another opener.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        sandbox->env.remove(name);
}

// Records 100x60 at (300, 300) for about two seconds; returns the finished
// panel once it is on the screen.
QRect TestAppUploadRoad::recordAnArea()
{
    program = programs.start(binary, *sandbox);
    if (!waitFor([] { return trayIconsInPanel().size() == 1; }))
        return {};
    clickAt(trayIconsInPanel().first().center());
    QTest::qWait(1000);
    dragFromTo({300, 300}, {400, 360});
    QTest::qWait(500);
    const QPoint recordButton =
        redDotIn(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QRect(0, 364, 400, 43));
    if (recordButton.isNull())
        return {};
    clickAt(recordButton);
    if (!waitFor([] { return panelAt(364).isValid(); }, 5000))
        return {};
    const QRect recordPanel = panelAt(364);
    QTest::qWait(2000);
    clickAt({recordPanel.right() - 16, recordPanel.center().y()});
    if (!waitFor(
            [&] {
                return panelAt(364).isValid() && panelAt(364).size() != recordPanel.size()
                    && panelAt(364 + 42 + 10).isValid();
            },
            10000))
        return {};
    return settled([] { return panelAt(364); });
}

QByteArray TestAppUploadRoad::fetch(const QString& link)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(link))));
    if (!waitFor([&] { return reply->isFinished(); }, 20000) || reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll();
}

void TestAppUploadRoad::uploadAsAUserWould()
{
    const QRect finishedPanel = recordAnArea();
    QVERIFY2(finishedPanel.isValid(), "a recording is finished and its panels are up");
    QDirIterator it(sandbox->root.path(), {"readyOrNot.mp4"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(it.hasNext(), "the finished recording waits in its private folder");
    const QString recordingPath = it.next();
    QCOMPARE(probeVideo(recordingPath), QStringLiteral("h264,100,60"));
    QFile recording(recordingPath);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray recorded = recording.readAll();
    QVERIFY(!recorded.isEmpty());

    // Upload is the second button: after the save button and a separator.
    clickAt({finishedPanel.left() + 5 + 26 + 5 + 3 + 5 + 13, finishedPanel.center().y()});
    QVERIFY2(waitFor([&] { return videos.size() == 1; }, 20000), "the service receives the video");
    // The address carries the size the overlay recorded.
    QByteArrayList uploadTargets;
    for (const Loopback::HttpRequest& request : server->requests)
        if (request.method == "POST")
            uploadTargets << request.target;
    QCOMPARE(uploadTargets, QByteArrayList {"/upload.php?width=100&height=60"});
    QVERIFY2(waitFor([] { return windowOfSize({372, 155}).isValid(); }, 10000), "the progress window shows");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QCOMPARE(windowOfSize({372, 155}).topLeft(), QPoint(screen.width() / 2 - 372 / 2, screen.height() / 2 - 155 / 2));
    QVERIFY(!panelAt(364).isValid());

    holdUploads = false;
    const QString link = server->baseUrl() + "/v/1";
    server->answerHeld({200, link.toLatin1()});
    QVERIFY2(waitFor([] { return popupWindow().isValid(); }, 10000), "the popup tells the link was copied");
    QVERIFY(waitFor([] { return !windowOfSize({372, 155}).isValid(); }, 5000));
    QCOMPARE(clipboardText(), link);
    QVERIFY2(waitFor([] { return !popupWindow().isValid(); }, 10000), "the popup goes away by itself");
    QVERIFY2(!QFile::exists(openedFile), "no browser without sharing");

    // The link gives back exactly what was recorded.
    const QByteArray fetched = fetch(link);
    QCOMPARE(fetched.size(), recorded.size());
    QVERIFY(fetched == recorded);

    // The link is stored at once: it survives the program being killed.
    QCOMPARE(sandbox->setting("History/size").toInt(), 1);
    QCOMPARE(sandbox->setting("History/1/Url").toUrl(), QUrl(link));
    program->kill(); // SIGKILL: no exit handling of any kind
    QVERIFY(waitFor([] { return trayIconsInPanel().isEmpty(); }, 10000));
    QCOMPARE(sandbox->setting("History/1/Url").toUrl(), QUrl(link));
}

void TestAppUploadRoad::shareAsAUserWould()
{
    holdUploads = false;
    runTool("sh", {"-c", "printf 'before' | xclip -selection clipboard"});
    const QRect finishedPanel = recordAnArea();
    QVERIFY2(finishedPanel.isValid(), "a recording is finished and its panels are up");

    // The social panel: Facebook, then Twitter after a separator.
    const QRect social = panelAt(364 + 42 + 10);
    clickAt({social.left() + 5 + 24 + 5 + 3 + 5 + 12, social.center().y()});
    QVERIFY2(waitFor([&] { return QFile::exists(openedFile); }, 20000), "the share page opens in the browser");
    QFile opened(openedFile);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(opened.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QUrl page(lines.first());
    QCOMPARE(page.adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("https://twitter.com/intent/tweet"));
    const QString link = server->baseUrl() + "/v/1";
    QCOMPARE(QUrlQuery(page).queryItemValue("url", QUrl::FullyDecoded), link + "?lang=en");
    QCOMPARE(clipboardText(), QStringLiteral("before"));
    // The history keeps the bare link, not the share link.
    QVERIFY(waitFor([&] { return sandbox->setting("History/1/Url").toUrl() == QUrl(link); }, 5000));
}

VIDLARK_TEST_MAIN(QApplication, TestAppUploadRoad)
#include "tst_app_upload_road.moc"
