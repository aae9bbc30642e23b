#pragma once

// Shared by the overlay tests: a private HOME for every test process, an
// overlay whose screenshot and save dialog the test controls, mouse helpers
// that carry the held button, and lookup of the top-level panels.
#include "CropCtrl.h"
#include "LastArea.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// Gives the process its own HOME, config, cache and runtime folders, so no
// test reads or writes the user's real ones. Construct before QApplication.
class IsolatedUserDirs
{
public:
    IsolatedUserDirs()
    {
        home.setAutoRemove(true);
        const QByteArray root = QFile::encodeName(home.path());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_CACHE_HOME", root + "/.cache");
        qputenv("XDG_DATA_HOME", root + "/.local/share");
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }
    QString path() const { return home.path(); }

private:
    QTemporaryDir home;
};

// The overlay with its two outside dependencies under the test's control:
// the desktop picture and the answer of the save dialog.
class TestOverlay : public CropCtrl
{
public:
    QPixmap knownScreenshot;
    bool useRealScreenshot = false;
    QString saveAnswer;
    int saveAsked = 0;
    QString saveCaption;
    QString saveDefault;

protected:
    QPixmap grabScreenshot() override { return useRealScreenshot ? CropCtrl::grabScreenshot() : knownScreenshot; }
    QString askSaveFileName(const QString &caption, const QString &defaultName) override
    {
        ++saveAsked;
        saveCaption = caption;
        saveDefault = defaultName;
        return saveAnswer;
    }
};

// Opens the overlay the way the tray controller does: cleared, covering the
// whole desktop from (0, 0), shown. The area of an earlier test's recording
// is forgotten first, so each test starts from the area it draws itself.
inline void openOverlay(CropCtrl &overlay)
{
    LastArea::forget();
    overlay.clear();
    overlay.setGeometry(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->virtualGeometry().size()));
    overlay.show();
}

// A mouse event with both positions filled in; `buttons` is the state while
// the event happens (QTest's own move carries no held button).
inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

inline void leftPress(QWidget *w, QPoint pos)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

inline void leftDrag(QWidget *w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }

inline void leftRelease(QWidget *w, QPoint pos)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

inline void hover(QWidget *w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

// Press, drag in a few steps, release: what a user's drag delivers.
inline void dragFromTo(QWidget *w, QPoint from, QPoint to)
{
    leftPress(w, from);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i)
        leftDrag(w, from + (to - from) * i / steps);
    leftRelease(w, to);
}

// The widget with this object name in any top-level window (the panels
// shown while the overlay is hidden are windows of their own).
template <typename T = QWidget>
T *findAnywhere(const QString &objectName)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == objectName)
            if (T *self = qobject_cast<T *>(window))
                return self;
        if (T *child = window->findChild<T *>(objectName))
            return child;
    }
    return nullptr;
}

// The outer top-level window of a panel, found by its inner widget's name.
inline QWidget *panelWindow(const QString &innerName)
{
    QWidget *inner = findAnywhere<QWidget>(innerName);
    return inner ? inner->window() : nullptr;
}

// The engine completes the file after stopRecord() has returned; the
// finished panel offers it (its save button enabled) once it is whole.
inline bool waitForFinishedRecording(int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [] {
            QWidget *save = findAnywhere<QWidget>(QStringLiteral("SaveButton"));
            return save && save->isEnabled();
        },
        timeoutMs);
}

// Answers the next modal message box: records its title and text, then
// presses OK. Real boxes, closed from a timer, keep the test from blocking.
class MessageBoxCatcher : public QObject
{
public:
    QString title;
    QString text;
    int seen = 0;

    MessageBoxCatcher()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++seen;
            title = box->windowTitle();
            text = box->text();
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        timer.start(20);
    }

private:
    QTimer timer;
};

#define CAPTURE_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        IsolatedUserDirs dirs;                                                                                         \
        /* Without a display the desktop tests skip instead of aborting. */                                            \
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
