// The history window's rows in-process: colour schemes as the rows are added
// and removed, the placeholder, the time and date of a row, the tooltips in
// the three interface languages, and the store written at once when a row is
// removed. Rows are driven through their real buttons.
#include "../app/TestHome.h"

#include "HistoryManager.h"
#include "HistoryRecord.h"
#include "HistoryWidget.h"
#include "HistoryWidgetItem.h"
#include "PushButtonWithTooltip.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QClipboard>
#include <QSettings>
#include <QTranslator>

namespace {

HistoryRecord makeRecord(const QDateTime& date, const QString& url)
{
    HistoryRecord record;
    record.date = date;
    record.url = QUrl(url);
    return record;
}

// The n-th upload of a day, each a minute after the one before.
HistoryRecord upload(int n)
{
    // Upload n is stamped n minutes past the hour and its link ends in n, so rows can be told
    // apart by time and by link.
    return makeRecord(QDateTime(QDate(2024, 6, 1), QTime(10, n, 0)), QStringLiteral("http://127.0.0.1/v/%1").arg(n));
}

// The colours a row shows, read from its pixels: behind the time at the left,
// and in the right part beside the date.
struct RowColors {
    QColor main;
    QColor right;
};

RowColors rowColors(HistoryWidgetItem* row)
{
    // The row is rendered to an image, so the colours read are the ones actually painted.
    const QImage image = row->grab().toImage();
    auto* right = row->findChild<QWidget*>(QStringLiteral("RightWidget"));
    // A pixel of the row's top line at its left end belongs to the time's
    // part; the right part's first pixels are its 5-pixel spacer.
    const QPoint inMain(1, 1);
    // The point inside the right part is mapped into row coordinates because both pixels are read
    // from the row's one image.
    const QPoint inRight = right->mapTo(row, QPoint(2, 1));
    return {image.pixelColor(inMain), image.pixelColor(inRight)};
}

const QColor schemeMain[2] = {QColor("#e0e0e0"), QColor("#ebebeb")};
// Scheme 0's right colour is scheme 1's main colour, so only both colours together identify a
// scheme.
const QColor schemeRight[2] = {QColor("#ebebeb"), QColor("#f6f6f6")};

QList<int> schemesFromTop(const HistoryWidget& window)
{
    QList<int> schemes;
    for (HistoryWidgetItem* row : window.rows()) {
        const RowColors colors = rowColors(row);
        // A row matching neither scheme shows as -1, so wrong colours make the compare fail
        // instead of being skipped.
        int scheme = -1;
        for (int s : {0, 1}) {
            if (colors.main == schemeMain[s] && colors.right == schemeRight[s])
                scheme = s;
        }
        schemes.append(scheme);
    }
    return schemes;
}

QList<QUrl> storedUrls()
{
    QSettings settings;
    QList<QUrl> urls;
    const int size = settings.beginReadArray(QStringLiteral("History"));
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        urls.append(settings.value(QStringLiteral("Url")).toUrl());
    }
    settings.endArray();
    return urls;
}

} // namespace

class TestHistoryWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemesAsRowsArrive_data();
    void schemesAsRowsArrive();
    void removalRecoloursAndWritesTheStore_data();
    void removalRecoloursAndWritesTheStore();
    void lastRowBringsBackThePlaceholder();
    void timeAndDate_data();
    void timeAndDate();
    void copyPutsTheLinkOnTheClipboard();
    void texts_data();
    void texts();
    void closeOnlyHides();
    void sixRowsFitBeforeScrolling();

private:
    void fill(int count);
    // Records in the order they were added through the store, oldest first.
    QList<HistoryRecord> added;
    // A fresh window for every test, destroyed in cleanup.
    std::unique_ptr<HistoryWidget> window;
};

void TestHistoryWidget::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vidlark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vidlark.org"));
}

void TestHistoryWidget::init()
{
    QSettings().clear();
    // Loading the cleared file empties the shared store before the new window subscribes to it.
    HistoryManager::instance()->load();
    added.clear();
    window = std::make_unique<HistoryWidget>();
    // The window learns of records only through this connection, so rows appear as the store
    // announces them.
    connect(HistoryManager::instance(), &HistoryManager::itemAdded, window.get(), &HistoryWidget::addRecord);
}

void TestHistoryWidget::cleanup()
{
    window.reset();
    // Deleting a QTranslator also uninstalls it, so the next test starts with no translation.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        delete translator;
}

// Adds `count` uploads through the store, oldest first, as the program does.
void TestHistoryWidget::fill(int count)
{
    for (int n = 1; n <= count; ++n) {
        added.append(upload(n));
        HistoryManager::instance()->add(added.last());
    }
    // Shown after the rows are added, so they are laid out before any pixels are grabbed.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestHistoryWidget::schemesAsRowsArrive_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("schemes");
    QTest::newRow("one") << 1 << QList<int> {0};
    // The oldest row, at the bottom, always has scheme 0 and each newer row flips it; with four
    // rows the top is scheme 1.
    QTest::newRow("two") << 2 << QList<int> {1, 0};
    QTest::newRow("three") << 3 << QList<int> {0, 1, 0};
    QTest::newRow("four") << 4 << QList<int> {1, 0, 1, 0};
}

void TestHistoryWidget::schemesAsRowsArrive()
{
    QFETCH(int, count);
    QFETCH(QList<int>, schemes);
    fill(count);
    QCOMPARE(schemesFromTop(*window), schemes);
    // Newest at the top.
    QCOMPARE(window->rows().first()->historyRecord(), added.last());
    QCOMPARE(window->rows().last()->historyRecord(), added.first());
}

void TestHistoryWidget::removalRecoloursAndWritesTheStore_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("removedRow");
    QTest::addColumn<QList<int>>("schemes");
    // After any removal the colours are worked out again from the bottom, so two rows that remain
    // always read 0, 1 from the top.
    QTest::newRow("three, top") << 3 << 0 << QList<int> {0, 1};
    QTest::newRow("three, middle") << 3 << 1 << QList<int> {0, 1};
    QTest::newRow("three, bottom") << 3 << 2 << QList<int> {0, 1};
    QTest::newRow("four, second") << 4 << 1 << QList<int> {0, 1, 0};
    QTest::newRow("two, top") << 2 << 0 << QList<int> {0};
}

void TestHistoryWidget::removalRecoloursAndWritesTheStore()
{
    QFETCH(int, count);
    QFETCH(int, removedRow);
    QFETCH(QList<int>, schemes);
    fill(count);
    QList<QUrl> urls = storedUrls();
    QCOMPARE(urls.size(), count);

    // The guard turns null when the row is deleted, which happens after the click returns.
    QPointer<HistoryWidgetItem> row = window->rows().at(removedRow);
    // Copied before the click, as the row is about to go.
    const HistoryRecord record = row->historyRecord();
    QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("DeleteButton")), Qt::LeftButton);

    QCOMPARE(window->rows().size(), count - 1);
    QVERIFY(!window->rows().contains(row.data()));
    QCOMPARE(schemesFromTop(*window), schemes);
    // The store forgets it and has written so already, before any exit.
    QCOMPARE(HistoryManager::instance()->count(), count - 1);
    // Each upload has its own link, so removeOne takes out just the removed row's entry.
    urls.removeOne(record.url);
    QCOMPARE(storedUrls(), urls);
    // The row goes once control has left its button handler.
    QTRY_VERIFY(row.isNull());
}

void TestHistoryWidget::lastRowBringsBackThePlaceholder()
{
    auto* placeholder = window->findChild<QWidget*>(QStringLiteral("NoItemWidget"));
    auto* list = window->findChild<QScrollArea*>(QStringLiteral("HistoryScrollArea"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(placeholder->isVisible());
    QVERIFY(!list->isVisible());

    fill(1);
    QVERIFY(!placeholder->isVisible());
    QVERIFY(list->isVisible());

    QTest::mouseClick(window->rows().first()->findChild<QPushButton*>(QStringLiteral("DeleteButton")), Qt::LeftButton);
    QVERIFY(window->rows().isEmpty());
    QVERIFY(placeholder->isVisible());
    QVERIFY(!list->isVisible());
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("NoItemLabel"))->text(), QStringLiteral("There are no items"));
    // An empty history leaves no array behind.
    QVERIFY(!QSettings().childGroups().contains(QStringLiteral("History")));

    // A row added after the history emptied starts the alternation again at scheme 0.
    HistoryManager::instance()->add(upload(7));
    QVERIFY(!placeholder->isVisible());
    QCOMPARE(schemesFromTop(*window), QList<int> {0});
}

void TestHistoryWidget::timeAndDate_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("day");
    QTest::newRow("5 March 2014, morning") << QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9)) << "07:08:09"
                                           << "05/03/2014";
    QTest::newRow("afternoon, 24 hours") << QDateTime(QDate(2021, 11, 30), QTime(17, 45, 0)) << "17:45:00"
                                         << "30/11/2021";
    QTest::newRow("just before midnight") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "23:59:59"
                                          << "31/12/1999";
    // Shown in the date-time's own time specification, not converted.
    QTest::newRow("UTC") << QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9), Qt::UTC) << "07:08:09"
                         << "05/03/2014";
}

void TestHistoryWidget::timeAndDate()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, time);
    QFETCH(QString, day);
    // A row on its own, without a window, is enough to check its labels.
    HistoryWidgetItem row;
    row.setRecord(makeRecord(date, QStringLiteral("http://127.0.0.1/v/1")));
    QCOMPARE(row.findChild<QLabel*>(QStringLiteral("TimeLabel"))->text(), time);
    QCOMPARE(row.findChild<QLabel*>(QStringLiteral("DateLabel"))->text(), day);
}

void TestHistoryWidget::copyPutsTheLinkOnTheClipboard()
{
    fill(2);
    QSignalSpy copied(window.get(), &HistoryWidget::copiedToClipboard);
    QApplication::clipboard()->clear();
    // The newest row is at the top, so the second row holds upload 1.
    HistoryWidgetItem* older = window->rows().at(1);
    QTest::mouseClick(older->findChild<QPushButton*>(QStringLiteral("CopyButton")), Qt::LeftButton);
    // Exactly one copiedToClipboard emission per click.
    QCOMPARE(copied.count(), 1);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/v/1"));
    // Copying removes nothing.
    QCOMPARE(window->rows().size(), 2);
}

void TestHistoryWidget::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("windowTexts");
    QTest::addColumn<QStringList>("tooltips");
    // Each language code names a compiled translation in the resources, which the test loads
    // below.
    QTest::newRow("en") << "en" << QStringList {"History", "There are no items"}
                        << QStringList {"Copy to clipboard", "Open link in browser", "Remove record"};
    QTest::newRow("es") << "es" << QStringList {"Historia", QString::fromUtf8("No hay ítems")}
                        << QStringList {"Copiar al portapapeles", "Abrir el enlace en el navegador",
                                        QString::fromUtf8("Borrar la grabación")};
    QTest::newRow("br") << "br" << QStringList {QString::fromUtf8("História"), QString::fromUtf8("Não existe pontos")}
                        << QStringList {QString::fromUtf8("Copiar para área de transferência"),
                                        QString::fromUtf8("Abrir hiperligação em navegador"),
                                        QString::fromUtf8("Apagar gravação")};
}

void TestHistoryWidget::texts()
{
    QFETCH(QString, language);
    QFETCH(QStringList, windowTexts);
    QFETCH(QStringList, tooltips);

    fill(1); // a row made before the language arrives follows the change
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The translation must load from the resources; otherwise the row fails instead of comparing
    // English texts.
    QVERIFY(translator->load(QStringLiteral(":/Resources/locales/%1.qm").arg(language)));
    QCoreApplication::installTranslator(translator);
    // The application passes the change on to every window in a second round.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    HistoryManager::instance()->add(upload(9)); // and one made after it starts with it

    const QStringList shown {window->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text(),
                             window->findChild<QLabel*>(QStringLiteral("NoItemLabel"))->text()};
    QCOMPARE(shown, windowTexts);
    QCOMPARE(window->rows().size(), 2);
    for (HistoryWidgetItem* row : window->rows()) {
        QStringList rowTips;
        for (const char* name : {"CopyButton", "OpenButton", "DeleteButton"})
            rowTips << row->findChild<PushButtonWithTooltip*>(QLatin1String(name))->tooltipText;
        QCOMPARE(rowTips, tooltips);
    }
}

void TestHistoryWidget::closeOnlyHides()
{
    fill(3);
    // Closing hides the same window object, so its rows and their colours are still there when it
    // is shown again.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("CloseButton")), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->rows().size(), 3);
    QCOMPARE(schemesFromTop(*window), (QList<int> {0, 1, 0}));
}

void TestHistoryWidget::sixRowsFitBeforeScrolling()
{
    fill(7);
    auto* frame = window->findChild<QWidget*>(QStringLiteral("HistoryWidget"));
    // The frame has a fixed 230 by 284 pixel size, whatever the number of rows.
    QCOMPARE(frame->size(), QSize(230, 284));
    auto* list = window->findChild<QScrollArea*>(QStringLiteral("HistoryScrollArea"));
    // 284 less the 1-pixel border above and below and the 41-pixel header.
    QCOMPARE(list->viewport()->height(), 241);
    // 241 / 40 is 6 with 1 pixel over, so six whole 40-pixel rows fit and the seventh makes the
    // list scroll.
    QCOMPARE(list->viewport()->height() / 40, 6);
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
}

VIDLARK_TEST_MAIN(QApplication, TestHistoryWidget)
#include "tst_historywidget.moc"
