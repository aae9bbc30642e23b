#pragma once

#include "RecOptions.h"

#include <QObject>
#include <QTimer>

class AudioGrabber;
class Recorder;
class ScreenGrabber;

// One command-line recording: configures the engine the way the overlay
// does, records for the given time or until stopRequested(), then reports.
class RecSession : public QObject
{
    Q_OBJECT
public:
    explicit RecSession(const RecOptions &options, QObject *parent = nullptr);

    void start();
    // Ends the recording now (a signal arrived); the file is finished.
    void stopRequested();

signals:
    // exitCode 0: the file is complete; otherwise a message was printed.
    void finished(int exitCode);

private:
    void finish(const QString &errorText);

    RecOptions m_options;
    ScreenGrabber *m_screen;
    AudioGrabber *m_audio;
    Recorder *m_recorder;
    QTimer m_timer;
    bool m_done = false;
};
