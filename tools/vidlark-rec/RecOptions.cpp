/*
 * Turns the vidlark-rec arguments into a RecOptions value and supplies the usage text.
 * parseRecOptions makes one pass over the arguments: a word found in the table of valued options
 * takes the next argument and hands it to that option's parser, and any other word is a switch,
 * the output file or an error. Every parser writes into a local RecOptions that is copied to the
 * caller only after checkRequired passes, so a failed parse leaves the caller's options as they
 * were. A repeated valued option replaces its earlier value, except --pause-at, which adds to a
 * list kept in order of start time.
 */
#include "RecOptions.h"

#include "AudioFormatSetting.h"

#include <algorithm>

QString recUsage()
{
    // main prints this for --help or -h, and again after the reason whenever parsing fails.
    return QStringLiteral(
        "usage: vidlark-rec --rect X,Y,W,H --seconds S [--sound] [--audio-format AAC|MP3] [--latency MS]\n"
        "                   [--constant-rate] [--clicks] [--pause-at S:D]... FILE\n"
        "Records the screen area into FILE (MP4, H.264, with --sound AAC or MP3) for S seconds.\n"
        "--sound records what the program's Sound settings choose: the microphone, the desktop's\n"
        "sound, or both mixed at their levels (the default input when they choose none).\n"
        "--audio-format chooses the sound; without it, the program's \"Audio format\" setting\n"
        "(AAC when it is not set).\n"
        "--latency is the interval between frames; without it, the program's \"Frames per second\"\n"
        "setting (20 a second, 50 ms, when it is not set). The \"Picture quality\" setting applies.\n"
        "Ticks that show nothing new write no frame (the previous one lasts longer);\n"
        "--constant-rate (or the \"Constant frame rate\" setting) writes every tick, for editors\n"
        "that need a constant frame rate.\n"
        "--clicks (or the \"Show clicks\" setting) draws a fading ring around the pointer at each\n"
        "press of the left or right button inside the area, for 400 ms; X11 only.\n"
        "--pause-at S:D (repeatable) pauses once S seconds are recorded, for D seconds; the\n"
        "paused time is left out of the file, and --seconds counts the recorded time only.\n"
        "SIGUSR1 pauses or resumes the recording.\n"
        "SIGINT or SIGTERM ends the recording early with a complete file.\n"
        "On Wayland the screen comes through the desktop's screen-sharing portal, with the\n"
        "permission Vidlark keeps (the desktop asks once); the area must lie on one monitor,\n"
        "recorded in its picture's own pixels. VIDLARK_CAPTURE=x11 or portal overrides the choice.\n"
        "vidlark-rec --print-encoder-settings prints the encoder, preset and x264 parameters it records with.");
}

namespace {

bool parseRect(const QString &v, RecOptions &o, QString *error)
{
    // The value needs exactly four comma-separated integers, and each part is trimmed, so "0, 0,
    // 640, 480" parses. The loop stops at the first part that is not a number, leaving ok false.
    const QStringList parts = v.split(',');
    int n[4] = {};
    bool ok = parts.size() == 4;
    for (int k = 0; ok && k < 4; ++k)
        n[k] = parts.at(k).trimmed().toInt(&ok);
    // X and Y may be negative or zero; only the size must be positive, so "10,20,0,5" fails on its
    // width.
    if (!ok || n[2] <= 0 || n[3] <= 0) {
        *error = QStringLiteral("--rect wants X,Y,W,H with a positive width and height, not \"%1\"").arg(v);
        return false;
    }
    o.rect = QRect(n[0], n[1], n[2], n[3]);
    return true;
}

bool parseSeconds(const QString &v, RecOptions &o, QString *error)
{
    bool ok = false;
    o.seconds = v.toDouble(&ok);
    // A positive value is required because checkRequired reads zero as "not given".
    if (!ok || o.seconds <= 0) {
        *error = QStringLiteral("--seconds wants a positive number, not \"%1\"").arg(v);
        return false;
    }
    return true;
}

bool parseLatency(const QString &v, RecOptions &o, QString *error)
{
    bool ok = false;
    o.latencyMs = v.toInt(&ok);
    // Set before the range check, but a failure ends the whole parse before the options reach the
    // caller, so the flag has no effect then.
    o.latencyGiven = true;
    if (!ok || o.latencyMs < 1 || o.latencyMs > 1000) {
        *error = QStringLiteral("--latency wants milliseconds from 1 to 1000, not \"%1\"").arg(v);
        return false;
    }
    return true;
}

bool parseAudioFormat(const QString &v, RecOptions &o, QString *error)
{
    o.audioCodec = AudioFormatSetting::parse(v);
    // An empty optional means the text named no known codec.
    if (!o.audioCodec) {
        *error = QStringLiteral("--audio-format wants AAC or MP3, not \"%1\"").arg(v);
        return false;
    }
    return true;
}

bool parsePause(const QString &v, RecOptions &o, QString *error)
{
    const QStringList parts = v.split(':');
    RecOptions::Pause pause;
    bool atOk = false;
    bool forOk = false;
    // A value with no colon or with two colons leaves both flags false and is rejected. A pause at
    // 0 is allowed, but its length must be positive, as in "2.5:10".
    if (parts.size() == 2) {
        pause.atSeconds = parts.at(0).toDouble(&atOk);
        pause.forSeconds = parts.at(1).toDouble(&forOk);
    }
    if (!atOk || !forOk || pause.atSeconds < 0 || pause.forSeconds <= 0) {
        *error = QStringLiteral("--pause-at wants S:D, seconds recorded and a positive pause, not \"%1\"").arg(v);
        return false;
    }
    // Inserts before the first pause that starts strictly later, which keeps the list sorted.
    // Equal starts stay in command-line order: adding 5 to [5, 10] places it after the existing 5
    // and before 10.
    auto later = std::find_if(o.pauses.begin(), o.pauses.end(),
                              [&pause](const RecOptions::Pause &p) { return p.atSeconds > pause.atSeconds; });
    o.pauses.insert(later, pause);
    return true;
}

// Pairs an option that takes a value with the parser that receives the argument following it.
struct ValuedOption {
    QLatin1String name;
    bool (*parse)(const QString &value, RecOptions &o, QString *error);
};

const ValuedOption kValuedOptions[] = {
    {QLatin1String("--rect"), parseRect},       {QLatin1String("--seconds"), parseSeconds},
    {QLatin1String("--latency"), parseLatency}, {QLatin1String("--audio-format"), parseAudioFormat},
    {QLatin1String("--pause-at"), parsePause},
};

// Only an exact match counts, so "--rect=1,2,3,4" is not found here and parseWord reports it as an
// unknown option.
const ValuedOption *findValued(const QString &name)
{
    for (const ValuedOption &option : kValuedOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// A switch, the output file, or an unknown option.
bool parseWord(const QString &a, RecOptions &o, QString *error)
{
    if (a == QLatin1String("--constant-rate")) {
        o.constantRate = true;
    } else if (a == QLatin1String("--clicks")) {
        o.clicks = true;
    } else if (a == QLatin1String("--sound")) {
        o.sound = true;
    } else if (a.startsWith(QLatin1String("--"))) {
        *error = QStringLiteral("unknown option %1").arg(a);
        return false;
    } else if (o.file.isEmpty()) {
        o.file = a;
    } else {
        *error = QStringLiteral("only one output file, please (\"%1\" and \"%2\")").arg(o.file, a);
        return false;
    }
    return true;
}

// What has no default: the area, the length and the file.
bool checkRequired(const RecOptions &o, QString *error)
{
    // A default QRect is invalid, and parseRect only stores rects with a positive size, so an
    // invalid rect means --rect never came.
    if (!o.rect.isValid())
        *error = QStringLiteral("--rect is missing");
    else if (o.seconds <= 0)
        *error = QStringLiteral("--seconds is missing");
    else if (o.file.isEmpty())
        *error = QStringLiteral("the output FILE is missing");
    else
        return true;
    return false;
}

} // namespace

bool parseRecOptions(const QStringList &args, RecOptions *options, QString *error)
{
    // A local value, so a failure part way through leaves the caller's options untouched.
    RecOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const ValuedOption *valued = findValued(a);
        if (!valued) {
            if (!parseWord(a, o, error))
                return false;
            continue;
        }
        // A valued option as the last argument, such as a trailing "--seconds", has nothing to
        // take.
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        // ++i consumes the value whatever it looks like: in "--seconds --sound", "--sound" goes to
        // parseSeconds and fails as a number.
        if (!valued->parse(args.at(++i), o, error))
            return false;
    }
    if (!checkRequired(o, error))
        return false;
    *options = o;
    return true;
}
