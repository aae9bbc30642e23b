/*
 * Turns FFmpeg error codes into readable text, and file paths into explicit "file:" URLs for
 * FFmpeg's openers.
 */
#include "FfmpegText.h"

extern "C" {
#include <libavutil/error.h>
}

namespace trim {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

QByteArray fileUrl(const QString &path) { return QByteArrayLiteral("file:") + path.toUtf8(); }

} // namespace trim
