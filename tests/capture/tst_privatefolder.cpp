// The private folder that holds the recording: created 0700, tightened when
// ours, refused when it is a link, a file or someone else's.
#include "PrivateFolder.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Examines the path itself with lstat, so a symbolic link is not followed. It returns 0 when the
// path cannot be examined, and otherwise only the nine permission bits; for example, a folder
// whose st_mode is 040755 gives 0755.
mode_t modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}
} // namespace

class TestPrivateFolder : public QObject
{
    Q_OBJECT

private slots:
    void createsWithOwnerOnlyAccess();
    void tightensOurLooseFolder();
    void refuses_data();
    void refuses();
    void recordingFolderIsInTheUsersCache();
};

void TestPrivateFolder::createsWithOwnerOnlyAccess()
{
    QTemporaryDir root;
    // Two parent levels are missing, so ensure has to create the whole chain, not just the last
    // folder.
    const QString path = root.path() + "/missing/parents/recording";
    QString error;
    QVERIFY2(PrivateFolder::ensure(path, &error), qPrintable(error));
    QVERIFY(QFileInfo(path).isDir());
    // The folder must end up with exactly 0700, meaning no group or other bits.
    QCOMPARE(modeOf(path), mode_t(0700));
    // A second call on the same folder is fine.
    QVERIFY2(PrivateFolder::ensure(path, &error), qPrintable(error));
}

void TestPrivateFolder::tightensOurLooseFolder()
{
    QTemporaryDir root;
    const QString path = root.path() + "/recording";
    QVERIFY(QDir().mkdir(path));
    // The folder is made 0755 first. Because it belongs to the running user, ensure has to narrow
    // it to 0700 rather than refuse it.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    QString error;
    QVERIFY2(PrivateFolder::ensure(path, &error), qPrintable(error));
    QCOMPARE(modeOf(path), mode_t(0700));
}

void TestPrivateFolder::refuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("symbolic link to a folder") << "link"
                                               << "symbolic link";
    QTest::newRow("dangling symbolic link") << "dangling"
                                            << "symbolic link";
    QTest::newRow("plain file") << "file"
                                << "not a folder";
    QTest::newRow("another user's folder") << "foreign"
                                           << "another user";
}

// Each row puts something at path that ensure must reject. The 0755 folder elsewhere is the link
// target, and it is checked afterwards to show ensure neither followed the link nor changed its
// mode.
void TestPrivateFolder::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString path = root.path() + "/recording";
    const QString elsewhere = root.path() + "/elsewhere";
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
    if (kind == "link") {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == "dangling") {
        // The link points at a name that does not exist. The last check confirms ensure did not
        // create that target by following the link.
        QVERIFY(QFile::link(root.path() + "/nothing", path));
    } else if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "foreign") {
        QVERIFY(QDir().mkdir(path));
        // Picks one of two user ids, so the owner handed over always differs from the effective
        // user id of the test.
        const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
        // Without the privilege to give the folder away, chown fails and only this row is skipped.
        if (::chown(QFile::encodeName(path).constData(), other, other) != 0)
            QSKIP("cannot hand a folder to another user here (not running as root)");
    }
    QString error;
    QVERIFY(!PrivateFolder::ensure(path, &error));
    // The error text must carry both the row's reason and the offending path.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // Nothing behind a link was touched or created.
    QCOMPARE(modeOf(elsewhere), mode_t(0755));
    QVERIFY(!QFileInfo::exists(root.path() + "/nothing"));
}

void TestPrivateFolder::recordingFolderIsInTheUsersCache()
{
    QTemporaryDir home;
    // Points XDG_CACHE_HOME at a temporary folder, then expects recordingFolder to lie beneath it
    // and not at the recording path in the system temp folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    const QString folder = PrivateFolder::recordingFolder();
    QVERIFY2(folder.startsWith(home.path() + "/"), qPrintable(folder));
    QVERIFY(!folder.startsWith(QDir::tempPath() + "/recording"));
}

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_privatefolder.moc"
