#include "MediaErrors.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cstring>

namespace media {

QString avErrorText(int averror)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, buf, sizeof buf) < 0)
        return QStringLiteral("error %1").arg(averror);
    return QString::fromLocal8Bit(buf);
}

QString systemErrorText(int errnum)
{
    char buf[256] = {};
    // GNU strerror_r returns the text, which need not be in buf.
    const char *text = strerror_r(errnum, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}

} // namespace media
