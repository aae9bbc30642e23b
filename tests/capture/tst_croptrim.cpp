// Trimming a finished recording from the overlay's finished panel, with the
// real engine in the test desktop: the window opens on the recording, the
// panel's readers wait while it is open, Apply leaves the trimmed file to
// save, and a failure is told in words with the recording kept.
#include "CaptureTestSupport.h"
#include "MediaFileFacts.h"
#include "PushButtonWithTooltip.h"
#include "TrimTimeline.h"
#include "TrimWindow.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>

using testsupport::durationOf;
using testsupport::hashOf;

namespace {

// The trim of a few seconds at 100x60 takes well under a second; the rest
// is room for a loaded machine.
constexpr int kTrimWaitMs = 60000;

QPushButton *buttonWithText(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

bool showsText(QWidget *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

TrimWindow *trimWindow() { return findAnywhere<TrimWindow>(QStringLiteral("TrimWindow")); }

// The buttons of the finished and social panels that read the recording.
const QStringList readers {"TrimButton",     "SaveButton",    "UploadButton", "ShareButton",
                           "FacebookButton", "TwitterButton", "GoogleButton"};

// Empty when every reader is as `enabled` says, else the first that is not.
QString readerNotEnabled(bool enabled)
{
    for (const QString &name : readers) {
        QWidget *button = findAnywhere<QWidget>(name);
        if (!button || button->isEnabled() != enabled)
            return name;
    }
    return QString();
}

} // namespace

class TestCropTrim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void trimButtonOnTheFinishedPanel();
    void applyTrimsTheRecordingThatIsSaved();
    void failureIsToldAndTheRecordingKept();
    void closingThePanelClosesTheWindow();

private:
    // Records about three seconds of the area, stops, clicks "Trim" and
    // waits for the window to have read the recording.
    TrimWindow *recordAndOpenTrim();

    std::unique_ptr<TestOverlay> overlay;
    QTemporaryDir scratch;
};

void TestCropTrim::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test desktop (tests/desktop/with-desktop.sh)");
    QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
}

void TestCropTrim::init()
{
    overlay = std::make_unique<TestOverlay>();
    overlay->useRealScreenshot = true;
    openOverlay(*overlay);
    QVERIFY(QTest::qWaitForWindowExposed(overlay.get()));
    dragFromTo(overlay.get(), QPoint(200, 200), QPoint(300, 260));
    QCOMPARE(overlay->cropState(), CropSelected);
}

void TestCropTrim::cleanup()
{
    overlay.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w->inherits("QTipLabel"), qPrintable(w->objectName()));
}

TrimWindow *TestCropTrim::recordAndOpenTrim()
{
    overlay->record();
    QTest::qWait(3000);
    overlay->stopRecord();
    if (!waitForFinishedRecording())
        return nullptr;
    QTest::mouseClick(findAnywhere<QWidget>("TrimButton"), Qt::LeftButton);
    TrimWindow *window = trimWindow();
    if (!window || !window->isVisible())
        return nullptr;
    QSignalSpy ready(window, &TrimWindow::ready);
    if (window->timeline()->endUs() == 0 && !ready.wait(20000))
        return nullptr;
    return window;
}

void TestCropTrim::trimButtonOnTheFinishedPanel()
{
    overlay->record();
    overlay->stopRecord();
    QVERIFY(waitForFinishedRecording());
    auto *trim = findAnywhere<PushButtonWithTooltip>("TrimButton");
    QVERIFY(trim);
    QVERIFY(trim->isVisible());
    QCOMPARE(trim->tooltipText, QString("Trim"));
    // On the finished panel, after "Share" and before close: "Save" keeps
    // its first place.
    QCOMPARE(trim->window(), panelWindow("RecordFinishedPanel"));
    QVERIFY(trim->x() > findAnywhere<QWidget>("ShareButton")->x());
    QVERIFY(trim->x() < findAnywhere<QWidget>("CloseFinishPanelButton")->x());
    overlay->closeRecordFinishedPanel();
}

void TestCropTrim::applyTrimsTheRecordingThatIsSaved()
{
    TrimWindow *window = recordAndOpenTrim();
    QVERIFY(window);
    const QString file = overlay->recordingFilePath();
    QCOMPARE(window->path(), file);
    const double recorded = durationOf(file);
    QVERIFY2(recorded > 2.0, qPrintable(QString::number(recorded)));

    // While the window is open nothing reads the file but the window.
    QCOMPARE(readerNotEnabled(false), QString());
    QVERIFY(findAnywhere<QWidget>("CloseFinishPanelButton")->isEnabled());
    overlay->saveAnswer = scratch.filePath("while-trimming.mp4");
    QTest::keyClick(overlay.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(overlay->saveAsked, 0);

    // A second off the start and half a second off the end.
    const int64_t endUs = window->timeline()->endUs();
    window->timeline()->setRange(1'000'000, endUs - 500'000);
    const double kept = (window->timeline()->endUs() - window->timeline()->startUs()) / 1e6;
    QSignalSpy trimmed(window, &TrimWindow::trimmed);
    QSignalSpy failed(window, &TrimWindow::failed);
    QTest::mouseClick(buttonWithText(window, "Apply"), Qt::LeftButton);
    QVERIFY2(trimmed.wait(kTrimWaitMs), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(readerNotEnabled(true), QString());
    QVERIFY2(std::abs(durationOf(file) - kept) < 0.06,
             qPrintable(QString("%1 of %2 s").arg(durationOf(file)).arg(kept)));
    QCOMPARE(overlay->recordWidth(), 100);
    QCOMPARE(overlay->recordHeight(), 60);

    // Save works on the trimmed recording as before.
    const QString saved = scratch.filePath("trimmed.mp4");
    overlay->saveAnswer = saved;
    QTest::mouseClick(findAnywhere<QWidget>("SaveButton"), Qt::LeftButton);
    QCOMPARE(overlay->saveAsked, 1);
    QVERIFY2(std::abs(durationOf(saved) - kept) < 0.06, qPrintable(QString::number(durationOf(saved))));
    QVERIFY(!panelWindow("RecordFinishedPanel")->isVisible());
}

void TestCropTrim::failureIsToldAndTheRecordingKept()
{
    TrimWindow *window = recordAndOpenTrim();
    QVERIFY(window);
    const QString file = overlay->recordingFilePath();
    // The recording is damaged behind the window's back: the trim cannot
    // read it.
    QFile damaged(file);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    const QByteArray before = hashOf(file);

    QSignalSpy failed(window, &TrimWindow::failed);
    window->timeline()->setRange(1'000'000, window->timeline()->endUs());
    QTest::mouseClick(buttonWithText(window, "Apply"), Qt::LeftButton);
    QVERIFY(failed.wait(kTrimWaitMs));
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith("Cannot trim the recording: "), qPrintable(message));
    QVERIFY(window->isVisible());
    QVERIFY(showsText(window, message));
    QCOMPARE(hashOf(file), before);
    QCOMPARE(readerNotEnabled(false), QString());

    // Cancel closes the window; the panel offers the recording again.
    QTest::mouseClick(buttonWithText(window, "Cancel"), Qt::LeftButton);
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(readerNotEnabled(true), QString());
    QCOMPARE(hashOf(file), before);
    overlay->closeRecordFinishedPanel();
}

void TestCropTrim::closingThePanelClosesTheWindow()
{
    TrimWindow *window = recordAndOpenTrim();
    QVERIFY(window);
    const QString file = overlay->recordingFilePath();
    const QByteArray before = hashOf(file);
    QTest::mouseClick(findAnywhere<QWidget>("CloseFinishPanelButton"), Qt::LeftButton);
    QVERIFY(!trimWindow() || !trimWindow()->isVisible());
    QVERIFY(!panelWindow("RecordFinishedPanel")->isVisible());
    QCOMPARE(hashOf(file), before);
}

CAPTURE_TEST_MAIN(TestCropTrim)
#include "tst_croptrim.moc"
