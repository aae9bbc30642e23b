/*
 * Reads the x264 settings text that a recording carries in a packet, and reuses its rate factor
 * when building x264-params to encode frames again. recordedX264Options extracts that text;
 * withRecordedRateFactor reads rc and crf from it through optionValue and replaces any crf in the
 * colon-separated params.
 */
#include "EncoderOptions.h"

#include <QList>

namespace trim {

namespace {

// The options text is a few hundred bytes; 4 KiB bounds the search.
constexpr int kMaxOptionsBytes = 4096;

// The text holds space-separated name=value words, and the first match wins. Matching includes the
// "=", so "crf" does not match "crf_max=...". Empty is returned when the name is absent.
QByteArray optionValue(const QByteArray &options, const QByteArray &name)
{
    for (const QByteArray &word : options.split(' ')) {
        if (word.startsWith(name + '='))
            return word.mid(name.size() + 1);
    }
    return {};
}

} // namespace

QByteArray recordedX264Options(const QByteArray &packet)
{
    const int banner = packet.indexOf("x264 - core");
    const int options = banner < 0 ? -1 : packet.indexOf("options: ", banner);
    if (options < 0)
        return {};
    // 9 is the length of "options: "; the text runs to the next NUL or the packet's end, capped at
    // kMaxOptionsBytes.
    const int from = options + 9;
    int to = packet.indexOf('\0', from);
    if (to < 0)
        to = packet.size();
    return packet.mid(from, qMin(to - from, kMaxOptionsBytes));
}

QByteArray withRecordedRateFactor(const QByteArray &params, const QByteArray &recordedOptions)
{
    const QByteArray crf = optionValue(recordedOptions, "crf");
    bool number = false;
    crf.toDouble(&number);
    // The params are left unchanged unless the recording used rc=crf with a numeric crf.
    if (optionValue(recordedOptions, "rc") != "crf" || !number)
        return params;
    QList<QByteArray> kept;
    // Example: params "a=1:crf=23::b=2" with crf=20 recorded give "a=1:b=2:crf=20"; old crf
    // entries and empty pieces are dropped.
    for (const QByteArray &param : params.split(':')) {
        if (!param.isEmpty() && !param.startsWith("crf="))
            kept.append(param);
    }
    kept.append("crf=" + crf);
    return kept.join(':');
}

} // namespace trim
