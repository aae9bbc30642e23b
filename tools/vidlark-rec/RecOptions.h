#pragma once

#include "EncoderGlobal.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The command line of vidlark-rec, parsed without side effects so it can be
// tested with tables.
struct RecOptions {
    QRect rect;
    double seconds = 0;
    bool sound = false;
    // --latency; without it, the program's "Frames per second" setting.
    int latencyMs = 50;
    bool latencyGiven = false;
    // --constant-rate; without it, the program's "Constant frame rate" setting.
    bool constantRate = false;
    // --clicks; without it, the program's "Show clicks" setting.
    bool clicks = false;
    // --audio-format; without it, the program's "Audio format" setting.
    std::optional<EncoderGlobal::AudioCodec> audioCodec;
    // --pause-at S:D: once S seconds are recorded, pause for D seconds.
    // In the order they come round.
    struct Pause {
        double atSeconds = 0;
        double forSeconds = 0;
    };
    QVector<Pause> pauses;
    QString file;
};

// Parses the arguments (without the program name). On failure returns false
// and sets `error` to a one-line reason.
bool parseRecOptions(const QStringList &args, RecOptions *options, QString *error);
QString recUsage();
