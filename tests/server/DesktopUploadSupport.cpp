/*
 * Helpers for the desktop upload tests. They run ffmpeg and curl as child processes and report
 * failure as an empty result, never by throwing. A long recording is built cheaply by
 * stream-copying one short lossless clip. What the service serves back is fetched to disk and read
 * with packetListOfFile.
 */
#include "DesktopUploadSupport.h"

#include "ServerTestSupport.h"

#include <QProcess>

const UploadForm programForm {QStringLiteral("attachment"), QStringLiteral("video.mp4"), QStringLiteral("video/mp4"),
                              QStringLiteral("Wq9OCivza")};

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    // False on a timeout, a crash or any nonzero exit code; the tool's output is never read.
    return tool.waitForFinished(180000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString makeNoiseRecording(const QString &folder, int copies)
{
    const QString noise = folder + "/noise.mp4";
    const QString repeated = folder + QStringLiteral("/noise-x%1.mp4").arg(copies);
    // The short clip is made once per folder and reused, so later calls only pay for the stream
    // copy.
    if (!QFile::exists(noise)
        && !runTool("ffmpeg",
                    {"-v", "error", "-f", "lavfi", "-i", "nullsrc=s=1920x1080:d=0.4:r=25,geq=random(1)*255:128:128",
                     "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", noise}))
        return {};
    // -stream_loop counts extra plays, so copies - 1 gives copies plays in all; for example, 3
    // writes noise-x3.mp4 holding the clip three times.
    if (!runTool("ffmpeg",
                 {"-v", "error", "-stream_loop", QString::number(copies - 1), "-i", noise, "-c", "copy", repeated}))
        return {};
    return repeated;
}

QByteArray servedPacketList(const QString &baseUrl, const QString &link, const QString &folder)
{
    const QString served = folder + "/served-" + link.section('/', -1) + ".mp4";
    if (!runTool("curl", {"-sf", "-o", served, baseUrl + "/v/" + link.section('/', -1) + ".mp4"}))
        return {};
    return packetListOfFile(served);
}
