#pragma once

// Helpers for tests that run inside tests/wayland/with-sway.sh: where sway put
// a window, and what an output really shows.

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace swaytest {

// sway's and grim's answers take milliseconds; the bound only keeps a stuck
// compositor from hanging the test.
constexpr int kToolWaitMs = 10000;

// sway's name of the output showing portal monitor `index` (0-based).
inline QString outputName(int index) { return QStringLiteral("HEADLESS-%1").arg(index + 1); }

// The plain background colour of output `index`, as with-sway.sh paints it.
inline QColor backgroundColour(int index)
{
    const QStringList colours = qEnvironmentVariable("VIDLARK_SWAY_BACKGROUNDS").split(QLatin1Char(','));
    return index >= 0 && index < colours.size() ? QColor(colours.at(index)) : QColor();
}

// A tool's standard output; empty (with a warning saying why) when it failed.
inline QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(kToolWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << "failed:" << p.errorString() << p.readAllStandardError();
        p.kill();
        p.waitForFinished(kToolWaitMs);
        return {};
    }
    return p.readAllStandardOutput();
}

// A window as sway sees it.
struct WindowPlace {
    bool found = false;
    QString output; // e.g. "HEADLESS-2"
    bool fullscreen = false; // on its output or over all of them
    QRect rect; // global logical coordinates
};

namespace detail {
inline bool findIn(const QJsonObject &node, const QString &name, QString output, WindowPlace *place)
{
    if (node.value(QStringLiteral("type")).toString() == QLatin1String("output"))
        output = node.value(QStringLiteral("name")).toString();
    const bool isWindow = node.contains(QStringLiteral("app_id")) || node.contains(QStringLiteral("window"));
    if (isWindow
        && (node.value(QStringLiteral("name")).toString() == name
            || node.value(QStringLiteral("app_id")).toString() == name)) {
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        place->found = true;
        place->output = output;
        place->fullscreen = node.value(QStringLiteral("fullscreen_mode")).toInt() != 0;
        place->rect = QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                            r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
        return true;
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
            if (findIn(child.toObject(), name, output, place))
                return true;
        }
    }
    return false;
}
} // namespace detail

// The window whose title or Wayland app_id is `name`, from sway's tree.
inline WindowPlace findWindow(const QString &name)
{
    WindowPlace place;
    const QByteArray tree =
        runTool(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    detail::findIn(QJsonDocument::fromJson(tree).object(), name, QString(), &place);
    return place;
}

// What output `output` shows now, in its own pixels; null when grim failed.
inline QImage grabOutput(const QString &output)
{
    return QImage::fromData(runTool(QStringLiteral("grim"), {QStringLiteral("-o"), output, QStringLiteral("-")}),
                            "PNG");
}

// The colour output `output` shows at `pos` (relative to the output's top
// left corner); invalid when grim failed.
inline QColor outputPixel(const QString &output, const QPoint &pos)
{
    const QImage shot = grabOutput(output);
    return shot.rect().contains(pos) ? shot.pixelColor(pos) : QColor();
}

} // namespace swaytest
