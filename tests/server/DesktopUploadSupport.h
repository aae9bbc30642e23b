#pragma once

#include "UploadRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the desktop program's upload tests against the real service share:
// the program's form, recordings made with the ffmpeg tool, and what the
// service serves of an uploaded one.

// The form values the program sends its recordings with.
extern const UploadForm programForm;

// Runs a command-line tool to its end (at most three minutes); true when it
// exited with 0.
bool runTool(const QString &program, const QStringList &arguments);

// A recording made without recording for minutes: ten frames of lossless
// 1920x1080 noise (about 30 MB), repeated `copies` times by a stream copy.
// Empty when ffmpeg failed.
QString makeNoiseRecording(const QString &folder, int copies);

// The packets (as packetListOfFile reads them) of the video that `link`
// names, fetched from the service at `baseUrl` into `folder`. Empty when it
// could not be fetched.
QByteArray servedPacketList(const QString &baseUrl, const QString &link, const QString &folder);
