#include <QtTest>
class TestServerStore : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
