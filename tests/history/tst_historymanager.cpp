// The history store against the real settings file of a private home: what
// load makes of stored arrays, what the next save writes, and that every add
// and remove reaches the file at once, even when the program is killed.
#include "../app/TestHome.h"

#include "HistoryManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <csignal>

// Lets HistoryRecord travel in a QVariant, which QTest data columns and QSignalSpy arguments need.
Q_DECLARE_METATYPE(HistoryRecord)

namespace {
// When this variable is set, main runs the child path in addAndDie instead of the tests.
const char childUrlVariable[] = "VIDLARK_HISTORY_CHILD_URL";

// One stored array element as written by hand: a missing key is not written.
using StoredElement = QVariantMap;
using StoredArray = QList<StoredElement>;

const QDateTime day1(QDate(2026, 3, 1), QTime(9, 15, 30));
// Carries milliseconds, so a save and reload through the file must keep them for the compares to
// pass.
const QDateTime day2(QDate(2026, 3, 2), QTime(18, 0, 1, 250));
const QDateTime day3(QDate(2026, 3, 3), QTime(23, 59, 59));
const QUrl link1(QStringLiteral("https://videos.example/v/aaa"));
const QUrl link2(QStringLiteral("http://127.0.0.1:8470/v/bbb"));
const QUrl link3(QStringLiteral("https://videos.example/v/ccc"));

// An invalid QVariant leaves the key out, so QVariant() models a missing key, while QDateTime() or
// QUrl() is still written as a value.
StoredElement element(const QVariant& date, const QVariant& url)
{
    StoredElement e;
    if (date.isValid())
        e.insert(QStringLiteral("Date"), date);
    if (url.isValid())
        e.insert(QStringLiteral("Url"), url);
    return e;
}

// Application name and organization domain choose the file a default QSettings opens; the child
// process must set the same to share the parent's file.
void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vidlark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vidlark.org"));
}

void writeStoredArray(const StoredArray& array)
{
    QSettings settings;
    // The whole group is removed first, so elements beyond the new size from an earlier row cannot
    // linger.
    settings.remove(QStringLiteral("History"));
    settings.beginWriteArray(QStringLiteral("History"), int(array.size()));
    for (int i = 0; i < array.size(); ++i) {
        settings.setArrayIndex(i);
        for (auto it = array[i].begin(); it != array[i].end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
    // Flushed to disk before the manager reads the file through its own settings object.
    settings.sync();
}

// What the file holds under "History", read by a settings object of its own.
QList<HistoryRecord> storedRecords(int* storedSize = nullptr, QStringList* keys = nullptr)
{
    QSettings settings;
    // A separate settings object, synced so it reflects what the manager's own object has written.
    settings.sync();
    if (keys) {
        // Keys come back relative to the group, such as "size" and "1/Date".
        settings.beginGroup(QStringLiteral("History"));
        *keys = settings.allKeys();
        keys->sort();
        settings.endGroup();
    }
    QList<HistoryRecord> records;
    // beginReadArray gives 0 when no size is stored, so an absent array reads as empty.
    const int size = settings.beginReadArray(QStringLiteral("History"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        records.append(
            {settings.value(QStringLiteral("Date")).toDateTime(), settings.value(QStringLiteral("Url")).toUrl()});
    }
    settings.endArray();
    if (storedSize)
        *storedSize = size;
    return records;
}

// The spy keeps one argument list per emission, so the result is the records in the order they
// were announced.
QList<HistoryRecord> recordsFromSpy(const QSignalSpy& spy)
{
    QList<HistoryRecord> records;
    for (const QList<QVariant>& arguments : spy)
        records.append(arguments.at(0).value<HistoryRecord>());
    return records;
}

// Run as a child process: add one record, then die without any clean-up.
int addAndDie(const QString& url)
{
    // Identity is set before load so the child opens the same settings file as the parent.
    setIdentity();
    HistoryManager::instance()->load();
    HistoryManager::instance()->add({QDateTime::currentDateTime(), QUrl(url)});
    // SIGKILL cannot be caught, so no destructor or exit handler runs; the record is on disk only
    // if add wrote it itself.
    std::raise(SIGKILL);
    return 3;
}
} // namespace

class TestHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadThenSave_data();
    void loadThenSave();
    void addAndRemove_data();
    void addAndRemove();
    void recordsInvalidForStorageStayInMemoryOnly();
    void addedRecordSurvivesKill();
};

void TestHistoryManager::initTestCase()
{
    // Runtime registration, needed for the spy to record HistoryRecord arguments.
    qRegisterMetaType<HistoryRecord>();
    setIdentity();
}

// The manager is a single shared instance, so each test first empties both the file and the
// instance's memory.
void TestHistoryManager::init()
{
    writeStoredArray({});
    HistoryManager::instance()->load();
    QCOMPARE(HistoryManager::instance()->count(), 0);
}

void TestHistoryManager::loadThenSave_data()
{
    QTest::addColumn<StoredArray>("stored");
    QTest::addColumn<QList<HistoryRecord>>("loaded");

    QTest::newRow("oldest first, order kept")
        << StoredArray {element(day1, link1), element(day2, link2), element(day3, link3)}
        << QList<HistoryRecord> {{day1, link1}, {day2, link2}, {day3, link3}};
    QTest::newRow("empty array") << StoredArray {} << QList<HistoryRecord> {};
    // A string that does not convert to a date-time makes the element invalid, and it is dropped.
    QTest::newRow("date not a date-time")
        << StoredArray {element(QStringLiteral("yesterday"), link1), element(day2, link2)}
        << QList<HistoryRecord> {{day2, link2}};
    QTest::newRow("null date") << StoredArray {element(QDateTime(), link1), element(day2, link2)}
                               << QList<HistoryRecord> {{day2, link2}};
    QTest::newRow("date missing") << StoredArray {element(QVariant(), link1), element(day2, link2)}
                                  << QList<HistoryRecord> {{day2, link2}};
    QTest::newRow("url missing") << StoredArray {element(day1, QVariant()), element(day2, link2)}
                                 << QList<HistoryRecord> {{day2, link2}};
    QTest::newRow("url empty") << StoredArray {element(day1, QUrl()), element(day2, link2)}
                               << QList<HistoryRecord> {{day2, link2}};
    QTest::newRow("url invalid") << StoredArray {element(day1, QStringLiteral("http://[::1")), element(day2, link2)}
                                 << QList<HistoryRecord> {{day2, link2}};
    // Equality is on the date and link together: an exact repeat collapses, while the next row
    // keeps one link at two times.
    QTest::newRow("exact duplicates give one")
        << StoredArray {element(day1, link1), element(day1, link1), element(day2, link2)}
        << QList<HistoryRecord> {{day1, link1}, {day2, link2}};
    QTest::newRow("same link at two times gives two") << StoredArray {element(day1, link1), element(day3, link1)}
                                                      << QList<HistoryRecord> {{day1, link1}, {day3, link1}};
    // The middle element is dropped and the next save renumbers the rest as 1 and 2.
    QTest::newRow("gap in the middle closes")
        << StoredArray {element(day1, link1), element(QStringLiteral("??"), link2), element(day3, link3)}
        << QList<HistoryRecord> {{day1, link1}, {day3, link3}};
    QTest::newRow("nothing valid") << StoredArray {element(QVariant(), link1), element(day1, QUrl())}
                                   << QList<HistoryRecord> {};
}

// Load takes the valid, distinct elements and announces each; the next save
// writes exactly those, numbered without gaps, or no array at all.
void TestHistoryManager::loadThenSave()
{
    QFETCH(StoredArray, stored);
    QFETCH(QList<HistoryRecord>, loaded);

    writeStoredArray(stored);
    HistoryManager* manager = HistoryManager::instance();
    // The spy is attached before load, so it catches load's own announcements, one per kept record
    // in stored order.
    QSignalSpy added(manager, &HistoryManager::itemAdded);
    manager->load();
    QCOMPARE(manager->records(), loaded);
    QCOMPARE(manager->count(), int(loaded.size()));
    QCOMPARE(recordsFromSpy(added), loaded);

    QVERIFY(manager->save());
    int size = -1;
    QStringList keys;
    QCOMPARE(storedRecords(&size, &keys), loaded);
    QCOMPARE(size, int(loaded.size()));
    QStringList expectedKeys;
    // An empty history writes no keys at all, not even size. Two records give size, 1/Date, 1/Url,
    // 2/Date and 2/Url, since QSettings numbers array keys from 1.
    if (!loaded.isEmpty())
        expectedKeys << QStringLiteral("size");
    for (int i = 1; i <= loaded.size(); ++i)
        expectedKeys << QStringLiteral("%1/Date").arg(i) << QStringLiteral("%1/Url").arg(i);
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
}

void TestHistoryManager::addAndRemove_data()
{
    QTest::addColumn<QList<HistoryRecord>>("adds");
    QTest::addColumn<QList<HistoryRecord>>("removes");
    QTest::addColumn<QList<HistoryRecord>>("announced");
    QTest::addColumn<QList<HistoryRecord>>("result");

    const HistoryRecord a {day1, link1};
    const HistoryRecord b {day2, link2};
    // Same link as a but a later time, so it counts as a different record.
    const HistoryRecord aLater {day3, link1};
    using L = QList<HistoryRecord>;
    QTest::newRow("adds in order") << L {a, b} << L {} << L {a, b} << L {a, b};
    // The second equal add is neither stored again nor announced.
    QTest::newRow("equal record added twice") << L {a, a} << L {} << L {a} << L {a};
    QTest::newRow("same link, other time") << L {a, aLater} << L {} << L {a, aLater} << L {a, aLater};
    QTest::newRow("remove present") << L {a, b} << L {a} << L {a, b} << L {b};
    QTest::newRow("remove absent") << L {a} << L {b} << L {a} << L {a};
    QTest::newRow("remove last leaves nothing") << L {a} << L {a} << L {a} << L {};
    QTest::newRow("removed then added again") << L {a, b} << L {a} << L {a, b} << L {b};
}

// Every change is in the file at once, without any save() call.
void TestHistoryManager::addAndRemove()
{
    QFETCH(QList<HistoryRecord>, adds);
    QFETCH(QList<HistoryRecord>, removes);
    QFETCH(QList<HistoryRecord>, announced);
    QFETCH(QList<HistoryRecord>, result);

    HistoryManager* manager = HistoryManager::instance();
    // init has already run its load, so only the adds below are counted.
    QSignalSpy added(manager, &HistoryManager::itemAdded);
    for (const HistoryRecord& record : adds)
        manager->add(record);
    for (const HistoryRecord& record : removes)
        manager->remove(record);

    QCOMPARE(recordsFromSpy(added), announced);
    QCOMPARE(manager->records(), result);
    int size = -1;
    QStringList keys;
    QCOMPARE(storedRecords(&size, &keys), result);
    // With nothing left, the History group holds no keys, size included.
    if (result.isEmpty())
        QVERIFY2(keys.isEmpty(), qPrintable(keys.join(',')));
}

// Records with a null date or an empty link are counted in memory but only the valid one reaches
// the file, giving a stored size of 1.
void TestHistoryManager::recordsInvalidForStorageStayInMemoryOnly()
{
    HistoryManager* manager = HistoryManager::instance();
    manager->add({QDateTime(), link1});
    manager->add({day2, link2});
    manager->add({day3, QUrl()});
    QCOMPARE(manager->count(), 3);
    int size = -1;
    QCOMPARE(storedRecords(&size), (QList<HistoryRecord> {{day2, link2}}));
    QCOMPARE(size, 1);
}

// A record that was added is on disk even when the program never reaches its
// normal exit.
void TestHistoryManager::addedRecordSurvivesKill()
{
    const QString link = QStringLiteral("https://videos.example/v/killed");
    // The parent's record comes first; the child loads it and appends, so both must be found
    // afterwards in that order.
    HistoryManager::instance()->add({day1, link1});

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childUrlVariable), link);
    child.setProcessEnvironment(env);
    // The child is this same executable; the added variable makes its main take the child path.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // CrashExit shows the child died from the signal rather than returning normally.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Reloading reads the file, so the child's record is there only if add wrote it immediately.
    HistoryManager::instance()->load();
    const QList<HistoryRecord> records = HistoryManager::instance()->records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0), (HistoryRecord {day1, link1}));
    QCOMPARE(records.at(1).url, QUrl(link));
    // The child stamped its record with the current time, so only the date's validity is checked.
    QVERIFY(records.at(1).date.isValid());
}

int main(int argc, char** argv)
{
    // The child check comes before TestHome and the test runner, so the child process only adds
    // its record and dies.
    const QString childUrl = qEnvironmentVariable(childUrlVariable);
    if (!childUrl.isEmpty()) {
        QCoreApplication app(argc, argv);
        return addAndDie(childUrl);
    }
    TestHome home;
    QCoreApplication app(argc, argv);
    TestHistoryManager tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_historymanager.moc"
