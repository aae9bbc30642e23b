#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Mp4TestFiles.h"

#include <memory>

// A real vidlark-server on 127.0.0.1 and a raw HTTP client for tests.

struct HttpResponse {
    int status = 0; // 0: no answer (closed, reset, timed out)
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// One TCP connection to 127.0.0.1 with deadlines on every wait.
class RawClient
{
public:
    // From `source` (a loopback address such as 127.0.0.2) when given.
    explicit RawClient(quint16 port, const char *source = nullptr);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_fd >= 0; }
    // False when the peer closed or the deadline passed.
    bool send(const QByteArray &bytes, int timeoutMs = 10000);
    // Reads one response; `headOnly` for HEAD and 304 style answers.
    HttpResponse readResponse(int timeoutMs = 10000, bool headOnly = false);
    // True when the server closed the connection (EOF or reset) within the time.
    bool waitClosed(int timeoutMs);
    int fd() const { return m_fd; }

private:
    bool fill(int timeoutMs);
    int m_fd = -1;
    QByteArray m_in;
    bool m_eof = false;
};

class ServerProcess
{
public:
    // Starts the server on a free port (or `port`: a restart where the last
    // one listened) with its own data folder (or `dataDir`).
    explicit ServerProcess(const QStringList &extraArgs = {}, const QString &dataDir = QString(), quint16 port = 0);
    ~ServerProcess();

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString dataDir() const { return m_dataDir; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    qint64 pid() const { return m_process.processId(); }
    // Peak resident memory in KiB (VmHWM).
    qint64 peakMemoryKb() const;
    QByteArray log();
    void sendSignal(int sig);
    bool waitFinished(int timeoutMs);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }

    // Files under tmp/ and under videos/, and the rows of the list.
    QStringList temporaryFiles() const;
    // The kept bytes of resumable uploads, one file each.
    QStringList partialFiles() const;
    QStringList storedFiles() const;
    qint64 rowCount() const;

    HttpResponse request(const QByteArray &method, const QByteArray &target,
                         const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

private:
    std::unique_ptr<QTemporaryDir> m_ownDir;
    QString m_dataDir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_log;
};

// Fixture files, made once with the ffmpeg command-line tool.
struct MediaFixtures {
    QByteArray mp4; // H.264, 320x240, 2 s, index at the front
    QByteArray mp4IndexLast; // the same recording with its index after the media
    QByteArray withSound; // H.264 and AAC, index after the media
    QByteArray withMp3; // H.264 and MP3 (44.1 kHz stereo, 128 kbit/s), index in front
    QByteArray audioOnly; // MP4 with only an AAC track
    QByteArray png;
    QByteArray stored; // what the service keeps of `mp4` (its rewrite)
    bool make(const QString &folder);
};

// About 750 KB of H.264 (320x240, 1 s of noise that hardly compresses), for
// uploads that must weigh something.
QByteArray makeNoisyVideo(const QString &folder);

// One run of the built vidlark-server as an operator command.
struct CommandResult {
    int exitCode = -1; // -1: did not run or end in time
    QByteArray out;
    QByteArray err;
};
CommandResult runServerCommand(const QStringList &args);

// What vidlark-media-worker (from the build) makes of `upload`: the file the
// service stores. Empty when it refuses.
QByteArray rewrittenByWorker(const QByteArray &upload, const QString &folder);
// The packets of an MP4 (stream, time stamps, flags, MD5 of the data), one
// line each, as ffprobe reads them.
QByteArray packetList(const QByteArray &mp4, const QString &folder);
// ffprobe's JSON of an MP4's streams.
QJsonObject streamsOf(const QByteArray &mp4, const QString &folder);
QByteArray packetListOfFile(const QString &path);

QByteArray programBody(const QByteArray &data);
QByteArray programHead(qint64 bodyLength, const QByteArray &query = "width=320&height=240",
                       const QByteArray &extraHeaders = {});
// `mp4` followed by a "free" box so the file is `totalSize` bytes and still
// an MP4.
QByteArray freeBoxHeader(quint32 boxSize);

// Sends the program's upload of `video` without holding it in memory.
bool sendGrownVideo(RawClient &c, const mp4test::GrownVideo &video);
