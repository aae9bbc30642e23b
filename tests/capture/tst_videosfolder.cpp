// Where the save dialog starts: the user's videos folder, created when it is
// missing, and the home folder when it cannot be.
#include "VideosFolder.h"

#include <QtTest>

// Each data row builds a private home, optionally with a user-dirs.dirs line, a folder or a plain
// file at the place the videos folder would be, and then checks where VideosFolder::forSaving
// points.
class TestVideosFolder : public QObject
{
    Q_OBJECT

private slots:
    void startsInTheVideosFolder_data();
    void startsInTheVideosFolder();
};

void TestVideosFolder::startsInTheVideosFolder_data()
{
    QTest::addColumn<QString>("userDirs"); // user-dirs.dirs line, if any
    QTest::addColumn<QString>("existing"); // "dir" or "file" at the expected place, or ""
    QTest::addColumn<QString>("expected"); // relative to HOME; "" is HOME itself

    QTest::newRow("videos folder exists") << ""
                                          << "dir"
                                          << "Videos";
    QTest::newRow("videos folder missing") << ""
                                           << ""
                                           << "Videos";
    // The quoted path has a space and two levels below HOME, so both Media and "Screen casts" must
    // be created.
    QTest::newRow("own videos folder, missing parents") << "XDG_VIDEOS_DIR=\"$HOME/Media/Screen casts\""
                                                        << ""
                                                        << "Media/Screen casts";
    QTest::newRow("own videos folder exists") << "XDG_VIDEOS_DIR=\"$HOME/Clips\""
                                              << "dir"
                                              << "Clips";
    // A plain file sits at HOME/Videos, so no folder can be made there and HOME itself is
    // expected.
    QTest::newRow("a file in the way") << ""
                                       << "file"
                                       << "";
}

void TestVideosFolder::startsInTheVideosFolder()
{
    QFETCH(QString, userDirs);
    QFETCH(QString, existing);
    QFETCH(QString, expected);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    // Points the config home into the private home, so the user-dirs.dirs written below is the one
    // QStandardPaths reads, not the real user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    QVERIFY(QDir(home.path()).mkpath(".config"));
    if (!userDirs.isEmpty()) {
        QFile dirs(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(userDirs.toUtf8() + '\n');
    }

    // The videos path is taken from the line itself: for XDG_VIDEOS_DIR="$HOME/Clips",
    // section('/', 1) gives Clips" and chopped(1) drops the closing quote, leaving Clips.
    const QString videos =
        home.filePath(userDirs.isEmpty() ? QStringLiteral("Videos") : userDirs.section('/', 1).chopped(1));
    // Known bytes are written into whatever is already there, so the checks below can see it was
    // neither overwritten nor replaced.
    const QByteArray keep = "an earlier video";
    if (existing == "dir") {
        QVERIFY(QDir().mkpath(videos));
        QFile old(videos + "/old.mp4");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(keep);
    } else if (existing == "file") {
        QFile blocker(videos);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write(keep);
    }

    const QString folder = VideosFolder::forSaving();
    QCOMPARE(folder, expected.isEmpty() ? QDir(home.path()).absolutePath() : home.filePath(expected));
    // In the missing cases this only passes if forSaving created the folder.
    QVERIFY(QFileInfo(folder).isDir());
    // Nothing that was there is touched.
    if (existing == "dir") {
        QFile old(videos + "/old.mp4");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), keep);
    } else if (existing == "file") {
        // The blocking file must still be a file, not removed to make room for a folder.
        QVERIFY(QFileInfo(videos).isFile());
        QFile blocker(videos);
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), keep);
    }
}

QTEST_GUILESS_MAIN(TestVideosFolder)
#include "tst_videosfolder.moc"
