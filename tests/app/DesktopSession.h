#pragma once

// What the tests of the real program share: a private user (home, settings,
// runtime and working folders) and a few looks at the test desktop through
// the X tools a user's session has.
#include "TestHome.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <functional>
#include <memory>
#include <vector>

namespace DesktopSession {

// A user of their own: home, settings, runtime folder and working folder.
struct Sandbox {
    QTemporaryDir root;
    QString work;
    QString runtime;
    QString config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Sandbox()
    {
        QDir dir(root.path());
        dir.mkpath("home/.config");
        dir.mkpath("run");
        dir.mkpath("work");
        runtime = root.path() + "/run";
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        work = root.path() + "/work";
        config = root.path() + "/home/.config";
        env.insert("HOME", root.path() + "/home");
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("LANG", "en_US.UTF-8");
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE", "QT_QPA_PLATFORM"})
            env.remove(name);
    }
    QString settingsPath() const { return config + "/vidlark.org/Vidlark.conf"; }
    // A user who has run the program before and turned the floating record
    // button off, for tests that count the program's windows.
    void turnRecordButtonOff() const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("first", false);
        settings.setValue("Show snap button", false);
    }
    QVariant setting(const QString& key) const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }
};

inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Absolute geometry of the Vidlark tray icons that are embedded below tint2's
// panel window, read from the X server's window tree.
inline QList<QRect> trayIconsInPanel()
{
    const QStringList lines = runTool("xwininfo", {"-root", "-tree"}).split('\n');
    static const QRegularExpression geometry(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    QList<QRect> icons;
    int panelIndent = -1;
    for (const QString& line : lines) {
        const int indent = int(line.indexOf(QRegularExpression("\\S")));
        if (panelIndent >= 0 && indent <= panelIndent)
            panelIndent = -1;
        if (line.contains(R"(("tint2" "Tint2"))")) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent >= 0 && line.contains(R"(("vidlark" "Vidlark"))")) {
            const QRegularExpressionMatch m = geometry.match(line);
            if (m.hasMatch())
                icons.append(
                    QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt()));
        }
    }
    return icons;
}

struct ProgramWindow {
    QString id;
    QRect geometry;
};

// Every visible X window of Vidlark, with its place on the screen.
inline QList<ProgramWindow> visibleProgramWindowsWithIds()
{
    QList<ProgramWindow> windows;
    const QStringList ids =
        runTool("xdotool", {"search", "--onlyvisible", "--classname", "vidlark"}).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        QRect r;
        const QStringList shell = runTool("xdotool", {"getwindowgeometry", "--shell", id}).split('\n');
        for (const QString& kv : shell) {
            if (kv.startsWith("X="))
                r.moveLeft(kv.mid(2).toInt());
            if (kv.startsWith("Y="))
                r.moveTop(kv.mid(2).toInt());
            if (kv.startsWith("WIDTH="))
                r.setWidth(kv.mid(6).toInt());
            if (kv.startsWith("HEIGHT="))
                r.setHeight(kv.mid(7).toInt());
        }
        windows.append({id, r});
    }
    return windows;
}

// Visible top-level windows of Vidlark outside the panel (menus, dialogs).
inline QList<QRect> visibleProgramWindows()
{
    QList<QRect> windows;
    for (const ProgramWindow& w : visibleProgramWindowsWithIds()) {
        // The docked tray icon itself is no window of its own to the user.
        if (w.geometry.width() > 30 || w.geometry.height() > 30)
            windows.append(w.geometry);
    }
    return windows;
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// Where `find` says a window is once it stays put for a moment: the
// finished panel says "Finishing..." and has its buttons off until the file
// is complete, then narrows to them. Empty if it keeps changing.
inline QRect settled(const std::function<QRect()>& find, int timeoutMs = 10000)
{
    QRect seen = find();
    const bool still = waitFor(
        [&] {
            const QRect before = seen;
            QTest::qWait(300);
            seen = find();
            return seen == before;
        },
        timeoutMs);
    return still ? seen : QRect();
}

// Starts the real program for a sandboxed user and ends whatever is still
// running when the test is over.
class ProgramRunner
{
public:
    ~ProgramRunner() { stopAll(); }

    QProcess* start(const QString& binary, const Sandbox& sandbox, const QStringList& arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(sandbox.env);
        process->setWorkingDirectory(sandbox.work);
        process->start(binary, arguments);
        process->waitForStarted(5000);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    void stopAll()
    {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        processes.clear();
    }

private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace DesktopSession
