// Upload keys from the desktop program's side, against the real service on
// 127.0.0.1 that takes uploads only with a key, and a real secret store
// (gnome-keyring on a private session bus): the key is stored with
// `vidlark --set-upload-key`, sent with each upload, and each refusal
// reaches the user as one message naming its cause, with nothing stored.
#include "ServerTestSupport.h"

#include "../app/TestHome.h"
#include "../capture/CaptureTestSupport.h"

#include "AppIdentity.h"
#include "HistoryManager.h"
#include "MainWindow.h"
#include "RecordingController.h"
#include "ServiceAddress.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
// The service's daily allowance for each key (MiB), and an upload just over
// it, which is also more than the service reads of a refused upload.
constexpr int kQuotaMb = 1;
constexpr int kOverQuotaBytes = 3 * 1024 * 1024 / 2;
// Waits on the session bus and the secret service to come up (ms).
constexpr int kStartTimeoutMs = 15000;

const QString kNoKeyText = QStringLiteral(
    "This upload service takes uploads only with an upload key. Ask its operator for one, then store it with: "
    "vidlark --set-upload-key");
const QString kRefusedKeyText = QStringLiteral(
    "The upload service refused this computer's upload key: it is wrong or was revoked. Store a valid one with: "
    "vidlark --set-upload-key");

// A private session bus with a real secret service on it, unlocked, for the
// whole test process and the programs it starts.
class SecretService
{
public:
    explicit SecretService(const QString &home)
    {
        bus.start("dbus-daemon", {"--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"});
        QByteArray address;
        while (!address.endsWith('\n') && bus.waitForReadyRead(kStartTimeoutMs))
            address += bus.readAllStandardOutput();
        if (!address.endsWith('\n'))
            qFatal("no private session bus");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
        // Creates the login keyring with this password and keeps it unlocked.
        keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        // No event loop runs yet: each step is waited for.
        if (!keyring.waitForStarted(kStartTimeoutMs))
            qFatal("gnome-keyring-daemon did not start");
        keyring.write("test-password");
        keyring.waitForBytesWritten(kStartTimeoutMs);
        keyring.closeWriteChannel();
        if (!waitForSecretService())
            qFatal("the secret service did not come up: %s", keyring.readAllStandardError().constData());
    }
    ~SecretService()
    {
        for (QProcess *p : {&keyring, &bus}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    static bool waitForSecretService()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kStartTimeoutMs) {
            QProcess ask;
            ask.start("dbus-send",
                      {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
            if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QProcess bus;
    QProcess keyring;
};

// `vidlark` with a key command; the key, if any, on its standard input.
int runKeyCommand(const QString &command, const QByteArray &input, QByteArray *errors = nullptr)
{
    QProcess vidlark;
    vidlark.start(qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/app/vidlark", {command});
    vidlark.write(input);
    vidlark.closeWriteChannel();
    if (!vidlark.waitForFinished(30000))
        return -1;
    if (errors)
        *errors = vidlark.readAllStandardError();
    return vidlark.exitCode();
}

// The operator's command on the service's data folder; false when it failed.
bool serverCommand(const ServerProcess &server, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess admin;
    admin.start(qEnvironmentVariable("VIDLARK_BUILD_DIR") + "/server/vidlark-server",
                arguments + QStringList {"--data", server.dataDir()});
    if (!admin.waitForFinished(30000) || admin.exitCode() != 0)
        return false;
    if (output)
        *output = admin.readAllStandardOutput().trimmed();
    return true;
}
} // namespace

class TestDesktopKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploads_data();
    void uploads();
    void storedKeyUploadsAndNoKeyIsStored();

private:
    QString writeRecording(int size);

    std::unique_ptr<ServerProcess> server;
    QByteArray rightKey;
    QByteArray revokedKey;
    std::unique_ptr<MainWindow> window;
    QTemporaryDir recordings;
    int recordingCount = 0;
};

void TestDesktopKeys::initTestCase()
{
    server = std::make_unique<ServerProcess>(
        QStringList {"--uploads", "keys", "--key-quota-mb-per-day", QString::number(kQuotaMb)});
    QVERIFY(server->started());
    QVERIFY(serverCommand(*server, {"keys", "add", "team"}, &rightKey));
    QVERIFY(serverCommand(*server, {"keys", "add", "former"}, &revokedKey));
    QVERIFY(serverCommand(*server, {"keys", "revoke", "former"}));
}

void TestDesktopKeys::init()
{
    QSettings settings;
    settings.clear();
    settings.setValue(QString::fromLatin1(serviceUrlKey), server->baseUrl());
    settings.setValue(QStringLiteral("first"), false);
    settings.setValue(QStringLiteral("Language"), QStringLiteral("en"));
    settings.sync();
}

void TestDesktopKeys::cleanup() { window.reset(); }

QString TestDesktopKeys::writeRecording(int size)
{
    const QString path = recordings.filePath(QStringLiteral("upload-%1.mp4").arg(++recordingCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'v')) != size)
        return {};
    return path;
}

void TestDesktopKeys::uploads_data()
{
    QTest::addColumn<QString>("stored"); // which key the secret store holds
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message"); // empty: the link arrives

    // Not a video: the service refuses that too, but only after the key.
    QTest::newRow("no key") << "" << 2000 << kNoKeyText;
    // Refused while still sending: told by asking again without the body.
    QTest::newRow("wrong key, long recording") << "wrong" << kOverQuotaBytes << kRefusedKeyText;
    QTest::newRow("revoked key") << "revoked" << 2000 << kRefusedKeyText;
    QTest::newRow("over the key's quota")
        << "right" << kOverQuotaBytes
        << QStringLiteral("The upload service refused the upload for now: Upload quota of this key is used up for "
                          "today (%1 MiB in 24 hours).")
               .arg(kQuotaMb);
}

void TestDesktopKeys::uploads()
{
    QFETCH(QString, stored);
    QFETCH(int, size);
    QFETCH(QString, message);
    QCOMPARE(runKeyCommand("--forget-upload-key", {}), 0);
    const QByteArray key = stored == "right" ? rightKey : stored == "revoked" ? revokedKey : stored.toLatin1();
    if (!key.isEmpty())
        QCOMPARE(runKeyCommand("--set-upload-key", key + "\n"), 0);

    MessageBoxCatcher boxes;
    window = std::make_unique<MainWindow>();
    const QString recording = writeRecording(size);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onRecordingUpload", Q_ARG(QString, recording)));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen, 1, 30000);
    QCOMPARE(boxes.title, QStringLiteral("Upload error"));
    QCOMPARE(boxes.text, message + QStringLiteral("\n\nThe recording is kept in ") + recording);
    QVERIFY(QFileInfo::exists(recording));
    QCOMPARE(HistoryManager::instance()->count(), 0);
    QCOMPARE(server->rowCount(), 0);
    QVERIFY(server->storedFiles().isEmpty());
}

// What is no key is refused by the command; the right key, stored by it,
// gets a real recording through, and is not in the settings file.
void TestDesktopKeys::storedKeyUploadsAndNoKeyIsStored()
{
    QByteArray errors;
    QCOMPARE(runKeyCommand("--set-upload-key", "two words\r\nX-Injected: 1\n", &errors), 1);
    QVERIFY2(errors.contains("This is not an upload key"), errors.constData());

    QCOMPARE(runKeyCommand("--set-upload-key", rightKey + "\n"), 0);
    QFile settingsFile(QSettings().fileName());
    QVERIFY(!settingsFile.open(QIODevice::ReadOnly) || !settingsFile.readAll().contains(rightKey));

    QTemporaryDir work;
    MediaFixtures media;
    QVERIFY(media.make(work.path()));
    const QString recording = recordings.filePath(QStringLiteral("recorded.mp4"));
    QFile file(recording);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(media.mp4) == media.mp4.size());
    file.close();

    MessageBoxCatcher boxes;
    window = std::make_unique<MainWindow>();
    // The address carries the size the overlay last recorded.
    window->findChild<QAction *>(QStringLiteral("RecordAction"))->trigger();
    CropCtrl *overlay = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        overlay = overlay ? overlay : qobject_cast<CropCtrl *>(w);
    QVERIFY(overlay);
    // Offscreen nothing can be recorded: the size a recording would leave.
    overlay->findChild<RecordingController *>()->setRecordedSizeForTests(QSize(320, 240));
    overlay->close();
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onRecordingUpload", Q_ARG(QString, recording)));
    QTRY_VERIFY_WITH_TIMEOUT(HistoryManager::instance()->count() == 1 || boxes.seen > 0, 30000);
    QVERIFY2(boxes.seen == 0, qPrintable(boxes.text));
    QVERIFY(HistoryManager::instance()->records().at(0).url.toString().startsWith(server->baseUrl() + "/v/"));
    QVERIFY(!QFileInfo::exists(recording));
    QCOMPARE(server->rowCount(), 1);
    QByteArray teamVideos;
    QVERIFY(serverCommand(*server, {"videos", "list", "--key", "team"}, &teamVideos));
    QVERIFY(
        teamVideos.contains(HistoryManager::instance()->records().at(0).url.toString().section('/', -1).toLatin1()));
}

int main(int argc, char **argv)
{
    TestHome home;
    SecretService secrets(home.path());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationNameText));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomainText));
    TestDesktopKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopkeys.moc"
