/*
 * Formats a rectangle as its size followed by its position.
 */
#include "EngineError.h"

namespace media {

QString describeArea(const QRect &r)
{
    return QStringLiteral("%1x%2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace media
