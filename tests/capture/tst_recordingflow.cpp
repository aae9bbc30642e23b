/*
 * Drives RecordingFlow without any application object: each row is a string of words that
 * parseEvent turns into events, and they are fed to handle in order. The transitions rows check
 * the final phase and the Step returned by the last event, written as four letters. The pauses
 * rows check paused() and whether the last event was ignored. A trailing '+' on a word sets the
 * complete flag that handle receives alongside the event.
 */
#include "RecordingFlow.h"

#include <QStringList>
#include <QtTest>

using Phase = RecordingFlow::Phase;
using Event = RecordingFlow::Event;

// Lets Phase serve as a QTest column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(Phase)

namespace {

// "stop+" is a stop whose file was already complete, "failed+" a failure
// that kept a playable file; the bare words are the other case.
bool parseEvent(const QString &word, Event *event, bool *complete)
{
    *complete = word.endsWith('+');
    // Strips the marker, so "stop+" becomes "stop" with complete true. A lone "+" becomes an empty
    // name that the table does not hold.
    const QString name = *complete ? word.chopped(1) : word;
    // Built once on the first call. Each key appears only once, so every name maps to a single
    // event.
    static const QHash<QString, Event> names {
        {"start", Event::Start},          {"stop", Event::Stop},         {"complete", Event::FileComplete},
        {"failed", Event::EncoderFailed}, {"sound", Event::SoundFailed}, {"close", Event::Close},
        {"pause", Event::Pause},          {"resume", Event::Resume},
    };
    // For an unknown word, complete is already written but event is left as the caller set it. The
    // callers then fail the row, showing the word.
    if (!names.contains(name))
        return false;
    *event = names.value(name);
    return true;
}

} // namespace

class TestRecordingFlow : public QObject
{
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void pauses_data();
    void pauses();
};

void TestRecordingFlow::transitions_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<Phase>("phase");
    // What the last event's step asks of the overlay: panel, close, readers, ignored.
    QTest::addColumn<QString>("step");

    QTest::newRow("start") << "start" << Phase::Recording << "----";
    QTest::newRow("stop while the file is completed") << "start stop" << Phase::Finishing << "P---";
    QTest::newRow("stop with the file complete") << "start stop+" << Phase::Ready << "P-R-";
    QTest::newRow("file complete after the stop") << "start stop complete" << Phase::Ready << "--R-";
    QTest::newRow("file complete twice") << "start stop complete complete" << Phase::Ready << "--RI";
    // A repeated or out-of-place event keeps the phase it found and sets only the ignored flag.
    QTest::newRow("stop twice") << "start stop stop" << Phase::Finishing << "---I";
    QTest::newRow("stop without a recording") << "stop" << Phase::Idle << "---I";
    QTest::newRow("start while recording") << "start start" << Phase::Recording << "---I";
    QTest::newRow("start while the panel shows") << "start stop+ start" << Phase::Ready << "--RI";

    // Closing while the file is completed keeps the file; its completion
    // later reopens nothing.
    QTest::newRow("close while finishing") << "start stop close" << Phase::Idle << "-C--";
    // Once closed, a late completion is ignored, so the flow stays Idle and enables no readers.
    QTest::newRow("complete after close") << "start stop close complete" << Phase::Idle << "---I";
    QTest::newRow("close when idle") << "close" << Phase::Idle << "----";
    QTest::newRow("record again after close") << "start stop close start" << Phase::Recording << "----";

    // The engine's failures, as the overlay sees them after its stop.
    QTest::newRow("failure, nothing kept") << "start stop failed" << Phase::Idle << "-C--";
    // When a failure keeps the file, the flow waits in Finishing and asks nothing of the overlay
    // until the completion arrives.
    QTest::newRow("failure, file kept, still finishing") << "start stop failed+" << Phase::Finishing << "----";
    QTest::newRow("failure, file kept, then complete") << "start stop failed+ complete" << Phase::Ready << "--R-";
    QTest::newRow("failure after the file was ready") << "start stop+ failed+" << Phase::Ready << "--R-";
    QTest::newRow("failure while recording, kept") << "start failed+" << Phase::Finishing << "P---";
    QTest::newRow("failure while recording, lost") << "start failed" << Phase::Idle << "-C--";
    QTest::newRow("failure after close") << "start stop close failed" << Phase::Idle << "---I";
    QTest::newRow("sound failure while recording") << "start sound" << Phase::Idle << "-C--";
    // A sound failure closes the overlay even after the file is ready, unlike an encoder failure
    // that kept the file.
    QTest::newRow("sound failure with the panel up") << "start stop+ sound" << Phase::Idle << "-C--";
    // Pauses keep the recording going.
    QTest::newRow("paused") << "start pause" << Phase::Recording << "----";
    QTest::newRow("stop while paused") << "start pause stop" << Phase::Finishing << "P---";
    QTest::newRow("failure while paused") << "start pause failed" << Phase::Idle << "-C--";
}

void TestRecordingFlow::pauses_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("ignored"); // the last event
    QTest::newRow("pause") << "start pause" << true << false;
    QTest::newRow("resume") << "start pause resume" << false << false;
    QTest::newRow("again and again") << "start pause resume pause resume pause" << true << false;
    QTest::newRow("pause twice") << "start pause pause" << true << true;
    QTest::newRow("resume without a pause") << "start resume" << false << true;
    QTest::newRow("pause without a recording") << "pause" << false << true;
    QTest::newRow("pause after the stop") << "start stop pause" << false << true;
    QTest::newRow("the stop ends the pause") << "start pause stop" << false << false;
    QTest::newRow("closing ends the pause") << "start pause close" << false << false;
    QTest::newRow("a failure ends the pause") << "start pause sound" << false << false;
    QTest::newRow("the next recording starts unpaused") << "start pause stop+ close start" << false << false;
}

void TestRecordingFlow::pauses()
{
    QFETCH(QString, events);
    QFETCH(bool, paused);
    QFETCH(bool, ignored);
    RecordingFlow flow;
    // Value-initialised so every flag starts false. split always yields at least one word, so it
    // is overwritten at least once.
    RecordingFlow::Step last {};
    for (const QString &word : events.split(' ')) {
        Event event = Event::Start;
        bool complete = false;
        QVERIFY2(parseEvent(word, &event, &complete), qPrintable(word));
        last = flow.handle(event, complete);
    }
    // The stop, a close and a failure each clear the pause, and the next recording starts with
    // paused() false.
    QCOMPARE(flow.paused(), paused);
    QCOMPARE(last.ignored, ignored);
}

void TestRecordingFlow::transitions()
{
    QFETCH(QString, events);
    QFETCH(Phase, phase);
    QFETCH(QString, step);

    RecordingFlow flow;
    RecordingFlow::Step last {};
    for (const QString &word : events.split(' ')) {
        Event event = Event::Start;
        bool complete = false;
        QVERIFY2(parseEvent(word, &event, &complete), qPrintable(word));
        last = flow.handle(event, complete);
        // The phase reported in every Step must match the flow's own phase after that call, not
        // only after the last one.
        QCOMPARE(last.phase, flow.phase());
    }
    QCOMPARE(flow.phase(), phase);
    // For example, "start stop+" returns a Step with the panel and readers flags set, which gives
    // "P-R-".
    const QString got = QString(last.showFinishedPanel ? "P" : "-") + (last.closeOverlay ? "C" : "-")
        + (last.readersEnabled ? "R" : "-") + (last.ignored ? "I" : "-");
    QCOMPARE(got, step);
}

// No QCoreApplication is created, because RecordingFlow is exercised purely through calls.
QTEST_APPLESS_MAIN(TestRecordingFlow)
#include "tst_recordingflow.moc"
