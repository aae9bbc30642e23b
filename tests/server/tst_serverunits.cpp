// Pure rules of the upload service: the streaming form reader across every
// read boundary, ranges and conditional requests, routes, settings.

#include "AdminCommand.h"
#include "BodyRateWindow.h"
#include "ByteRange.h"
#include "ClientAddress.h"
#include "HeadRules.h"
#include "KeyQuota.h"
#include "MultipartParser.h"
#include "Pages.h"
#include "ProxyHeader.h"
#include "RequestTarget.h"
#include "ResumableId.h"
#include "RouteTable.h"
#include "ServerConfig.h"
#include "TextUtil.h"
#include "UploadAccess.h"
#include "UploadKeys.h"
#include "UploadMetadata.h"
#include "VideoId.h"

#include <QtTest>

#include <map>
#include <set>

using namespace server;

// Exercises the upload service's parsing and policy functions through Qt Test data-driven slots.
// Each slot ending in _data fills a table of named rows, and its partner slot fetches one row at a
// time, calls the function under test and compares the result. Multipart rows go through
// parseInPieces, which slices a body so that reads split the delimiter at every offset. Slots
// share nothing but the file-scope boundary and body builders; each builds its own parser, quota,
// rate window or address list. The metatype declarations let Route, Runs and the parser's and
// command's enums serve as table columns.
Q_DECLARE_METATYPE(MultipartParser::Error)
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(AdminCommand::Kind)

namespace {

// Every multipart row is built around this boundary, and parseInPieces hands the same value to the
// parser. trickyData spells out prefixes of it as literal text rather than deriving them, so
// changing this value also changes what those bytes mimic.
const QByteArray kBoundary = "Wq9OCivza";

// The desktop program's body, byte for byte: no blank between the name's
// closing quote and "filename".
QByteArray programBody(const QByteArray &data)
{
    // The layout is: two dashes and the boundary, the part headers, a blank line, the data, then
    // CRLF, two dashes, the boundary, two dashes and CRLF. The CRLF before the closing delimiter
    // belongs to the delimiter, so the data the sink receives is exactly the argument, with
    // nothing added.
    return "--" + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"attachment\";filename=\"video.mp4\"\r\n"
          "Content-Type: video/mp4\r\n\r\n"
        + data + "\r\n--" + kBoundary + "--\r\n";
}

// Writes an opening delimiter and one part's headers with the given field name, followed by the
// data. It adds no closing delimiter, so rows can chain several parts or append their own
// terminator.
QByteArray partBytes(const QByteArray &name, const QByteArray &data)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"x\"\r\n\r\n"
        + data;
}

// Data that looks like the delimiter's beginning at every turn.
QByteArray trickyData()
{
    // Each CRLF-dash-dash run stops one or more characters short of the full boundary. The 300
    // carriage returns are followed by a complete boundary that has only a bare carriage return
    // before it, not CRLF, and a suffix after it. None of these forms a delimiter, so every byte
    // must reach the sink.
    return "\r\n-\r\n--\r\n--Wq9OCiv\r\n--Wq9OCivz" + QByteArray(300, '\r') + "--Wq9OCivza-no\r\nend";
}

// Captures one run: the status that finish() returned, the parser's error after it, and everything
// the sink received, concatenated.
struct ParseResult {
    MultipartParser::Status status;
    MultipartParser::Error error;
    // Collected even when the parse fails, because a failing body may already have passed some
    // bytes to the sink. multipart() compares this field only on Done.
    QByteArray data;
};

// Feeds body in slices of piece bytes and stops once the status leaves NeedMore. With a 44-byte
// body and piece 16, slices start at 0, 16 and 32, and qMin trims the last slice to 12 bytes.
ParseResult parseInPieces(const QByteArray &body, int piece)
{
    // The second argument is the only form field name the parser accepts; rows that use another
    // name, or the same name in another case, expect WrongFieldName.
    MultipartParser p(kBoundary.toStdString(), "attachment");
    QByteArray data;
    // The sink appends the bytes and returns true so that parsing goes on;
    // multipartSinkFailureStops covers the sink returning false.
    const auto sink = [&](std::string_view bytes) {
        data.append(bytes.data(), qsizetype(bytes.size()));
        return true;
    };
    // The status is checked before each slice, so bytes after Done or Failed are never fed. The
    // epilogue row depends on this: its trailing text is never fed.
    for (qsizetype at = 0; at < body.size() && p.status() == MultipartParser::Status::NeedMore; at += piece)
        p.feed(std::string_view(body.constData() + at, size_t(qMin<qsizetype>(piece, body.size() - at))), sink);
    // finish() runs whatever state the loop ended in, and its return value is what the rows are
    // compared with. A body that just stops, such as the row missing its closing boundary, can
    // only be reported as Truncated here.
    return {p.finish(), p.error(), data};
}

} // namespace

// QTest runs each private slot as one test function. moc processes the class through the include
// of the generated .moc file at the end of the file.
class TestServerUnits : public QObject
{
    Q_OBJECT

private slots:
    void multipart_data();
    void multipart();
    void multipartSinkFailureStops();
    void boundaryOf_data();
    void boundaryOf();
    void ranges_data();
    void ranges();
    void conditional_data();
    void conditional();
    void uploadMetadata_data();
    void uploadMetadata();
    void sealedSecrets();
    void routes_data();
    void routes();
    void routeExecutors_data();
    void routeExecutors();
    void tokensNeverLogged();
    void config_data();
    void config();
    void configFileAndFlags();
    void ids();
    void httpDates();
    void pagesEscapeAndTranslate();
    void headFraming_data();
    void headFraming();
    void announcedUploadLength_data();
    void announcedUploadLength();
    void bodyRate_data();
    void bodyRate();
    void forwardedClients_data();
    void forwardedClients();
    void addressBlocks();
    void proxyHeaders_data();
    void proxyHeaders();
    void defaultUploadAccess_data();
    void defaultUploadAccess();
    void bearerCredentials_data();
    void bearerCredentials();
    void matchingKeys_data();
    void matchingKeys();
    void keyQuota_data();
    void keyQuota();
    void metricsPeers_data();
    void metricsPeers();
    void adminCommands_data();
    void adminCommands();
};

// Status is stored as a plain int, while Error goes in the table as its registered metatype;
// multipart() casts the parser's status to int before comparing. The data column is the exact byte
// string the sink must have received.
void TestServerUnits::multipart_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<MultipartParser::Error>("error");
    QTest::addColumn<QByteArray>("data");
    using S = MultipartParser::Status;
    using E = MultipartParser::Error;
    // The explicit length of 12 makes QByteArray keep the leading zero bytes instead of stopping
    // at the first one. 1000 filler bytes follow, so the data runs past several slice sizes.
    const QByteArray video = QByteArray("\x00\x00\x00\x18"
                                        "ftypmp42",
                                        12)
        + QByteArray(1000, 'v');
    QTest::newRow("program body") << programBody(video) << int(S::Done) << E::None << video;
    QTest::newRow("data that mimics the delimiter")
        << programBody(trickyData()) << int(S::Done) << E::None << trickyData();
    QTest::newRow("empty file") << programBody(QByteArray()) << int(S::Done) << E::None << QByteArray();
    // Text before the first delimiter and after the closing one is skipped; the sink still
    // receives exactly the video bytes.
    QTest::newRow("preamble and epilogue")
        << "ignored preamble\r\n" + programBody(video) + "epilogue" << int(S::Done) << E::None << video;
    // Blanks between the opening delimiter and its CRLF are accepted, the field name may be
    // unquoted, and the body may end right after the closing dashes with no final CRLF.
    QTest::newRow("padding after delimiter") << QByteArray(
        "--" + kBoundary + "  \r\nContent-Disposition: form-data; name=attachment\r\n\r\nabc\r\n--" + kBoundary + "--")
                                             << int(S::Done) << E::None << QByteArray("abc");
    // chopped(17) removes the whole closing delimiter: 2 for CRLF, 2 dashes, 9 boundary
    // characters, 2 dashes and the final CRLF. The body then ends right after the data, and only
    // finish() can report Truncated.
    QTest::newRow("missing closing boundary")
        << programBody(video).chopped(17) << int(S::Failed) << E::Truncated << QByteArray();
    // 200 bytes is past the part headers of about 113 bytes, so the cut falls inside the 1012 data
    // bytes. The data column is empty because data is only compared on Done.
    QTest::newRow("cut inside the data") << programBody(video).left(200) << int(S::Failed) << E::Truncated
                                         << QByteArray();
    // Each part is valid on its own; the whole body fails with MoreThanOnePart because the form
    // may carry only one part.
    QTest::newRow("two parts") << partBytes("attachment", "one") + "\r\n" + partBytes("attachment", "two") + "\r\n--"
            + kBoundary + "--\r\n"
                               << int(S::Failed) << E::MoreThanOnePart << QByteArray();
    QTest::newRow("wrong field name") << partBytes("file", "x") + "\r\n--" + kBoundary + "--\r\n"
                                      << int(S::Failed) << E::WrongFieldName << QByteArray();
    // The field name is compared case-sensitively, so Attachment does not match attachment.
    QTest::newRow("field name differs in case") << partBytes("Attachment", "x") + "\r\n--" + kBoundary + "--\r\n"
                                                << int(S::Failed) << E::WrongFieldName << QByteArray();
    // A part with no Content-Disposition header is refused as BadPartHeaders, even though its data
    // and delimiters are well formed.
    QTest::newRow("no disposition") << QByteArray("--" + kBoundary + "\r\nContent-Type: video/mp4\r\n\r\nx\r\n--"
                                                  + kBoundary + "--\r\n")
                                    << int(S::Failed) << E::BadPartHeaders << QByteArray();
    // A closing delimiter straight after the start means no part was ever opened; the parser
    // reports NoPart rather than Truncated.
    QTest::newRow("no part at all") << QByteArray("--" + kBoundary + "--\r\n") << int(S::Failed) << E::NoPart
                                    << QByteArray();
    // 5000 bytes with no delimiter at all are never taken as a part. They end as Truncated, the
    // same error as a body cut short.
    QTest::newRow("no boundary anywhere") << QByteArray(5000, 'x') << int(S::Failed) << E::Truncated << QByteArray();
    // The header line never ends. For every slice size, including 4096, the parser must report
    // HeadersTooLarge rather than Truncated, so its limit on part headers must lie below these
    // 10000 bytes.
    QTest::newRow("endless part headers") << QByteArray("--" + kBoundary + "\r\nX: " + QByteArray(10000, 'h'))
                                          << int(S::Failed) << E::HeadersTooLarge << QByteArray();
}

// Every piece size from one byte up to past the delimiter's length puts a
// read boundary at every position of every delimiter.
void TestServerUnits::multipart()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(MultipartParser::Error, error);
    QFETCH(QByteArray, data);
    // The delimiter is CRLF, two dashes and nine boundary characters, 13 bytes in all. Sizes 11 to
    // 17 sit around that length, small primes move the split points across every offset, and 4096
    // feeds most bodies in one or two calls.
    for (int piece : {1, 2, 3, 5, 7, 11, 12, 13, 14, 15, 16, 17, 64, 4096}) {
        const ParseResult r = parseInPieces(body, piece);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.error, error);
        // On failure the sink may already hold part of the body, so data is compared only when the
        // parse succeeded.
        if (r.status == MultipartParser::Status::Done)
            QCOMPARE(r.data, data);
    }
}

// One 100000-byte feed with a sink that always refuses. The parser must stop at the first refusal,
// which means exactly one sink call, and report SinkRefused from feed alone, with no call to
// finish().
void TestServerUnits::multipartSinkFailureStops()
{
    MultipartParser p(kBoundary.toStdString(), "attachment");
    int calls = 0;
    const QByteArray body = programBody(QByteArray(100000, 'a'));
    p.feed(std::string_view(body.constData(), size_t(body.size())), [&](std::string_view) {
        ++calls;
        return false;
    });
    QCOMPARE(p.status(), MultipartParser::Status::Failed);
    QCOMPARE(p.error(), MultipartParser::Error::SinkRefused);
    QCOMPARE(calls, 1);
}

// The header column holds a Content-Type value. An empty expected boundary means boundaryOf
// returns no value; boundaryOf() turns that into an empty QString for the comparison.
void TestServerUnits::boundaryOf_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("boundary"); // empty: refused
    QTest::newRow("program") << "multipart/form-data; boundary=Wq9OCivza"
                             << "Wq9OCivza";
    // The media type and the parameter name match in any case, other parameters may come first,
    // and a quoted value keeps its inner blank and colon.
    QTest::newRow("quoted, other case") << "Multipart/Form-Data; charset=x; BOUNDARY=\"a b:c\""
                                        << "a b:c";
    QTest::newRow("browser") << "multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxk"
                             << "----WebKitFormBoundary7MA4YWxk";
    QTest::newRow("no boundary") << "multipart/form-data"
                                 << "";
    QTest::newRow("empty boundary") << "multipart/form-data; boundary="
                                    << "";
    // A 71-character boundary is refused; the 30-character row above shows that shorter ones pass.
    QTest::newRow("too long") << "multipart/form-data; boundary=" + QString(71, 'b') << "";
    // A carriage return inside the boundary is refused, even though the parameter is otherwise
    // well formed.
    QTest::newRow("odd character") << "multipart/form-data; boundary=a\rb"
                                   << "";
    // Only the form-data subtype qualifies: another multipart type is refused even when it carries
    // a boundary.
    QTest::newRow("other type") << "multipart/mixed; boundary=abc"
                                << "";
    QTest::newRow("not multipart") << "video/mp4"
                                   << "";
}

void TestServerUnits::boundaryOf()
{
    QFETCH(QString, header);
    QFETCH(QString, boundary);
    const auto b = MultipartParser::boundaryOf(header.toStdString());
    QCOMPARE(b ? QString::fromStdString(*b) : QString(), boundary);
}

// first and last are inclusive byte offsets and are read only for Partial rows. Whole and
// Unsatisfiable rows carry zeros that ranges() never compares.
void TestServerUnits::ranges_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("first");
    QTest::addColumn<quint64>("last");
    using K = ByteRange::Kind;
    QTest::newRow("none") << "" << quint64(1000) << int(K::Whole) << quint64(0) << quint64(0);
    // An open end runs to size minus one: a 1000-byte file gives 0 to 999.
    QTest::newRow("open end") << "bytes=0-" << quint64(1000) << int(K::Partial) << quint64(0) << quint64(999);
    QTest::newRow("middle") << "bytes=100-199" << quint64(1000) << int(K::Partial) << quint64(100) << quint64(199);
    // A suffix range counts back from the end: 1000 - 500 = 500, so bytes 500 to 999.
    QTest::newRow("suffix") << "bytes=-500" << quint64(1000) << int(K::Partial) << quint64(500) << quint64(999);
    // A suffix longer than the file is clamped to start at 0 rather than refused.
    QTest::newRow("suffix longer than file")
        << "bytes=-5000" << quint64(1000) << int(K::Partial) << quint64(0) << quint64(999);
    // An end past the file is clamped to the last byte, 999, while the start of 900 is kept.
    QTest::newRow("end past the file") << "bytes=900-5000" << quint64(1000) << int(K::Partial) << quint64(900)
                                       << quint64(999);
    QTest::newRow("last byte") << "bytes=999-999" << quint64(1000) << int(K::Partial) << quint64(999) << quint64(999);
    // A first byte equal to the size points past the last byte, so nothing can be served; the
    // range is read but cannot be met.
    QTest::newRow("start past the end") << "bytes=1000-" << quint64(1000) << int(K::Unsatisfiable) << quint64(0)
                                        << quint64(0);
    // A zero-length suffix asks for no bytes at all and is Unsatisfiable, unlike the malformed
    // rows below, which fall back to Whole.
    QTest::newRow("zero suffix") << "bytes=-0" << quint64(1000) << int(K::Unsatisfiable) << quint64(0) << quint64(0);
    // More than one range is not served in parts; the header is ignored and the whole file
    // applies, even when the ranges overlap or repeat.
    QTest::newRow("several ranges") << "bytes=0-1,5-9" << quint64(1000) << int(K::Whole) << quint64(0) << quint64(0);
    QTest::newRow("overlapping ranges") << "bytes=0-,0-,0-" << quint64(1000) << int(K::Whole) << quint64(0)
                                        << quint64(0);
    // A first byte after the last one is treated as an unreadable header, so the result is Whole
    // rather than Unsatisfiable.
    QTest::newRow("reversed") << "bytes=200-100" << quint64(1000) << int(K::Whole) << quint64(0) << quint64(0);
    QTest::newRow("other unit") << "items=0-5" << quint64(1000) << int(K::Whole) << quint64(0) << quint64(0);
    QTest::newRow("garbage") << "bytes=a-b" << quint64(1000) << int(K::Whole) << quint64(0) << quint64(0);
    // Twenty digits overflow 64 bits; the overflow is treated as an unreadable header, giving
    // Whole, not as a start past the end.
    QTest::newRow("huge number") << "bytes=99999999999999999999-" << quint64(1000) << int(K::Whole) << quint64(0)
                                 << quint64(0);
    // An empty file has no byte 0, so even the open range from 0 is Unsatisfiable.
    QTest::newRow("empty file") << "bytes=0-" << quint64(0) << int(K::Unsatisfiable) << quint64(0) << quint64(0);
}

void TestServerUnits::ranges()
{
    QFETCH(QString, header);
    QFETCH(quint64, size);
    QFETCH(int, kind);
    QFETCH(quint64, first);
    QFETCH(quint64, last);
    const ByteRange r = parseRange(header.toStdString(), size);
    QCOMPARE(int(r.kind), kind);
    if (r.kind == ByteRange::Kind::Partial) {
        QCOMPARE(quint64(r.first), first);
        QCOMPARE(quint64(r.last), last);
    }
}

// Each row pairs an If-None-Match value with an If-Modified-Since value. conditional() checks them
// against the current tag "abc" (with its quotes) and a modification time of the year 2000.
void TestServerUnits::conditional_data()
{
    QTest::addColumn<QString>("ifNoneMatch");
    QTest::addColumn<QString>("ifModifiedSince");
    QTest::addColumn<bool>("notModified");
    const QString tag = "\"abc\"";
    QTest::newRow("same tag") << tag << "" << true;
    // The tag comparison here is weak: the W/ form of the same tag still counts as a match.
    QTest::newRow("weak form of the tag") << "W/\"abc\""
                                          << "" << true;
    QTest::newRow("in a list") << "\"x\", \"abc\""
                               << "" << true;
    // A star matches whatever the current tag is.
    QTest::newRow("star") << "*"
                          << "" << true;
    QTest::newRow("other tag") << "\"x\""
                               << "" << false;
    // When If-None-Match is present it decides on its own: a tag that does not match gives false
    // even though the date alone would say not modified.
    QTest::newRow("other tag wins over a date") << "\"x\""
                                                << "Sun, 06 Nov 2050 08:49:37 GMT" << false;
    QTest::newRow("later date") << ""
                                << "Sun, 06 Nov 2050 08:49:37 GMT" << true;
    // A date equal to the modification second counts as not modified; only an earlier date forces
    // a full response.
    QTest::newRow("same second") << ""
                                 << "Sat, 01 Jan 2000 00:00:00 GMT" << true;
    QTest::newRow("earlier date") << ""
                                  << "Fri, 31 Dec 1999 23:59:59 GMT" << false;
    // A date that cannot be read is ignored, so the answer is a full response.
    QTest::newRow("unreadable date") << ""
                                     << "yesterday" << false;
}

void TestServerUnits::conditional()
{
    QFETCH(QString, ifNoneMatch);
    QFETCH(QString, ifModifiedSince);
    QFETCH(bool, notModified);
    const std::int64_t modified = 946684800; // 2000-01-01 00:00:00 UTC
    QCOMPARE(server::notModified(ifNoneMatch.toStdString(), ifModifiedSince.toStdString(), "\"abc\"", modified),
             notModified);
    // rangeStillValid uses a strong comparison, unlike notModified: the exact tag passes, but the
    // W/ form of the same tag fails. A date equal to the modification second also passes.
    QVERIFY(rangeStillValid("\"abc\"", "\"abc\"", modified));
    QVERIFY(!rangeStillValid("\"old\"", "\"abc\"", modified));
    QVERIFY(!rangeStillValid("W/\"abc\"", "\"abc\"", modified));
    QVERIFY(rangeStillValid("Sat, 01 Jan 2000 00:00:00 GMT", "\"abc\"", modified));
}

// A route can be found while its method is refused, as in the GET upload row, so route and allowed
// are separate columns. A NotFound row always expects allowed to be true.
void TestServerUnits::routes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("allowed");
    // A 22-character id drawn from letters, underscore and dash, and a 43-character token. The
    // short and long rows change these lengths by one.
    const QString id = "AbCdEfGhIjKlMnOpQrSt_-";
    const QString token = QString(43, 'T');
    // The query string is dropped before the path is matched, so it does not affect the route.
    QTest::newRow("upload") << "POST"
                            << "/upload.php?width=1&height=2" << Route::Upload << true;
    QTest::newRow("upload by GET") << "GET"
                                   << "/upload.php" << Route::Upload << false;
    QTest::newRow("upload question") << "OPTIONS"
                                     << "/upload.php" << Route::UploadQuestion << true;
    // A bare id under /v/ is the page, while the .mp4 and .jpg suffixes on the same id pick the
    // file and poster routes.
    QTest::newRow("page") << "GET"
                          << "/v/" + id + "?lang=es" << Route::VideoPage << true;
    QTest::newRow("file") << "HEAD"
                          << "/v/" + id + ".mp4" << Route::VideoFile << true;
    QTest::newRow("poster") << "GET"
                            << "/v/" + id + ".jpg" << Route::Poster << true;
    QTest::newRow("delete api") << "DELETE"
                                << "/v/" + id << Route::DeleteApi << true;
    // The route stays VideoFile and only allowed turns false, unlike a bad path, which gives
    // NotFound.
    QTest::newRow("file cannot be posted") << "POST"
                                           << "/v/" + id + ".mp4" << Route::VideoFile << false;
    QTest::newRow("embed") << "GET"
                           << "/e/" + id << Route::Embed << true;
    QTest::newRow("confirm") << "GET"
                             << "/d/" + id + "/" + token << Route::DeleteConfirm << true;
    QTest::newRow("delete") << "POST"
                            << "/d/" + id + "/" + token << Route::DeleteDo << true;
    QTest::newRow("faq") << "GET"
                         << "/faq?lang=pt" << Route::Faq << true;
    QTest::newRow("health") << "GET"
                            << "/healthz" << Route::Health << true;
    QTest::newRow("metrics") << "GET"
                             << "/metrics" << Route::Metrics << true;
    // Both 21 and 23 characters miss, so the id length must be exact.
    QTest::newRow("short id") << "GET"
                              << "/v/" + id.left(21) << Route::NotFound << true;
    QTest::newRow("long id") << "GET"
                             << "/v/" + id + "A" << Route::NotFound << true;
    // Neither a traversal path nor a percent-encoded slash fits the id pattern, so both end in
    // NotFound.
    QTest::newRow("dot dot") << "GET"
                             << "/v/../../../etc/passwd" << Route::NotFound << true;
    QTest::newRow("encoded slash") << "GET"
                                   << "/v/AbCdEfGhIjKlMnOpQr%2F-" << Route::NotFound << true;
    QTest::newRow("other extension") << "GET"
                                     << "/v/" + id + ".mkv" << Route::NotFound << true;
    QTest::newRow("short token") << "GET"
                                 << "/d/" + id + "/" + token.left(42) << Route::NotFound << true;
    // 20 characters, a slash and 22 more make 43 in all, so the token has the right length and the
    // slash alone makes it fail.
    QTest::newRow("token with slash") << "GET"
                                      << "/d/" + id + "/" + token.left(20) + "/" + token.left(22) << Route::NotFound
                                      << true;
    QTest::newRow("unknown") << "GET"
                             << "/admin" << Route::NotFound << true;
    // 32 lowercase hexadecimal characters. The rows below refuse the upper-case form, a
    // 31-character id and an extra path segment.
    const QString upload = "0123456789abcdef0123456789abcdef";
    QTest::newRow("resumable offer") << "OPTIONS"
                                     << "/files/" << Route::ResumableOffer << true;
    QTest::newRow("resumable creation") << "POST"
                                        << "/files/" << Route::ResumableCreate << true;
    // GET on the collection still resolves to ResumableOffer but is not allowed there.
    QTest::newRow("resumable list") << "GET"
                                    << "/files/" << Route::ResumableOffer << false;
    QTest::newRow("resumable state") << "HEAD"
                                     << "/files/" + upload << Route::ResumableState << true;
    // HEAD and DELETE on one upload resolve to the same route; only the method tells them apart.
    QTest::newRow("resumable termination") << "DELETE"
                                           << "/files/" + upload << Route::ResumableState << true;
    QTest::newRow("resumable piece") << "PATCH"
                                     << "/files/" + upload << Route::ResumablePatch << true;
    QTest::newRow("resumable by GET") << "GET"
                                      << "/files/" + upload << Route::ResumableState << false;
    QTest::newRow("resumable upper case") << "HEAD"
                                          << "/files/" + upload.toUpper() << Route::NotFound << true;
    QTest::newRow("resumable short") << "HEAD"
                                     << "/files/" + upload.left(31) << Route::NotFound << true;
    QTest::newRow("resumable nested") << "PATCH"
                                      << "/files/" + upload + "/x" << Route::NotFound << true;
    // The collection path needs its trailing slash; without it nothing matches.
    QTest::newRow("resumable without slash") << "POST"
                                             << "/files" << Route::NotFound << true;
}

void TestServerUnits::routes()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(Route, route);
    QFETCH(bool, allowed);
    const RequestTarget t = resolveTarget(method.toStdString(), target.toStdString());
    QCOMPARE(t.route, route);
    QCOMPARE(t.methodAllowed, allowed);
    // A NotFound result must carry no id and no token, so nothing from a rejected path is kept in
    // the result.
    if (route == Route::NotFound)
        QVERIFY(t.id.empty() && t.token.empty());
    else if (!t.id.empty())
        QVERIFY(isValidId(t.id) || isValidResumableId(t.id));
}

// Where each route runs. The network threads serve every connection on
// their loop: a route that reads the database or the video store there
// would hold all of them up while it waits.
void TestServerUnits::routeExecutors_data()
{
    // Each route is paired with one of four runners: NetworkThread, Pool, StoreReads or Streaming.
    QTest::addColumn<Route>("route");
    QTest::addColumn<Runs>("runs");
    QTest::newRow("faq") << Route::Faq << Runs::NetworkThread;
    QTest::newRow("health") << Route::Health << Runs::NetworkThread;
    QTest::newRow("metrics") << Route::Metrics << Runs::NetworkThread;
    QTest::newRow("stylesheet") << Route::Stylesheet << Runs::NetworkThread;
    QTest::newRow("script") << Route::Script << Runs::NetworkThread;
    QTest::newRow("page") << Route::VideoPage << Runs::Pool;
    QTest::newRow("embed") << Route::Embed << Runs::Pool;
    QTest::newRow("deletion page") << Route::DeleteConfirm << Runs::Pool;
    QTest::newRow("deletion by link") << Route::DeleteDo << Runs::Pool;
    QTest::newRow("deletion by api") << Route::DeleteApi << Runs::Pool;
    QTest::newRow("upload question") << Route::UploadQuestion << Runs::Pool;
    // Reads of the video file and the poster go to StoreReads rather than to the general Pool.
    QTest::newRow("video file") << Route::VideoFile << Runs::StoreReads;
    QTest::newRow("poster") << Route::Poster << Runs::StoreReads;
    // The one-shot upload and a resumable piece are the two routes that run as Streaming.
    QTest::newRow("upload") << Route::Upload << Runs::Streaming;
    // The offer is the only resumable route that stays on the network thread; creation and state
    // go to the pool.
    QTest::newRow("resumable offer") << Route::ResumableOffer << Runs::NetworkThread;
    QTest::newRow("resumable creation") << Route::ResumableCreate << Runs::Pool;
    QTest::newRow("resumable state and termination") << Route::ResumableState << Runs::Pool;
    QTest::newRow("resumable piece") << Route::ResumablePatch << Runs::Streaming;
}

void TestServerUnits::routeExecutors()
{
    QFETCH(Route, route);
    QFETCH(Runs, runs);
    // routeEntry must return the entry for the route it was asked for, which checks that the table
    // lines up with the enum. The runner is compared through runsName.
    QCOMPARE(routeEntry(route).route(), route);
    QCOMPARE(runsName(routeEntry(route).runs()), runsName(runs));
}

void TestServerUnits::tokensNeverLogged()
{
    const std::string token(43, 'S');
    const RequestTarget t = resolveTarget("POST", "/d/AbCdEfGhIjKlMnOpQrSt_-/" + token);
    QCOMPARE(t.route, Route::DeleteDo);
    // The 43-character delete token must not appear anywhere in the path that is logged.
    QVERIFY(loggablePath(t).find(token) == std::string::npos);
    // This target carries an escape byte and a newline; the logged path must contain neither.
    const RequestTarget odd = resolveTarget("GET", std::string("/x\x1b[31m\n", 9));
    QVERIFY(loggablePath(odd).find('\x1b') == std::string::npos);
    QVERIFY(loggablePath(odd).find('\n') == std::string::npos);
    const std::string upload = newResumableId();
    // Resumable ids are hidden in the logged path for every method that carries one, not only for
    // PATCH.
    for (const char *method : {"HEAD", "PATCH", "DELETE"})
        QVERIFY(loggablePath(resolveTarget(method, "/files/" + upload)).find(upload) == std::string::npos);
}

// The header is a comma-separated list of entries, each a name, a blank and a base64 value. The
// expected pairs are sorted by name even when the header lists width before height, so the parsed
// result iterates in name order.
void TestServerUnits::uploadMetadata_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("pairs"); // name=value, by name
    QTest::newRow("the desktop program's")
        << "filename dmlkZW8ubXA0,filetype dmlkZW8vbXA0,width MTkyMA==,height MTA4MA==" << true
        << QStringList {"filename=video.mp4", "filetype=video/mp4", "height=1080", "width=1920"};
    QTest::newRow("blanks around pairs") << " width MzIw , height MjQw " << true
                                         << QStringList {"height=240", "width=320"};
    // A name without a value is accepted and gives an empty value.
    QTest::newRow("name without value") << "is_confidential,width MzIw" << true
                                        << QStringList {"is_confidential=", "width=320"};
    // An empty header is valid and yields no pairs.
    QTest::newRow("empty") << "" << true << QStringList();
    QTest::newRow("one padding character") << "a YWI=" << true << QStringList {"a=ab"};
    QTest::newRow("value not base64") << "width 320" << false << QStringList();
    // Base64 without its padding is refused, while the padded form above is accepted.
    QTest::newRow("base64 without padding") << "a YWI" << false << QStringList();
    QTest::newRow("padding inside") << "a YQ==YWJj" << false << QStringList();
    // Only the standard base64 alphabet is read; the underscore of the URL-safe alphabet makes the
    // whole header invalid.
    QTest::newRow("url-safe alphabet") << "a Pz8_" << false << QStringList();
    // A repeated name refuses the whole header rather than keeping one of the two values.
    QTest::newRow("repeated name") << "width MzIw,width MzIw" << false << QStringList();
    // An empty entry between two commas refuses the whole header.
    QTest::newRow("empty pair") << "width MzIw,,height MjQw" << false << QStringList();
}

void TestServerUnits::uploadMetadata()
{
    QFETCH(QString, header);
    QFETCH(bool, valid);
    QFETCH(QStringList, pairs);
    const auto parsed = parseUploadMetadata(header.toStdString());
    // Validity is just whether a value came back; an invalid header gives no partial list.
    QCOMPARE(parsed.has_value(), valid);
    if (!parsed)
        return;
    QStringList got;
    // Each pair is written as name=value so that the result can be compared with the sorted list
    // in one step.
    for (const auto &[name, value] : *parsed)
        got << QString::fromStdString(name + "=" + value);
    QCOMPARE(got, pairs);
}

// A sealed secret opens only with the id it was sealed with, and says
// nothing readable of itself.
void TestServerUnits::sealedSecrets()
{
    const std::string token = newDeleteToken();
    const std::string id = newResumableId();
    const std::string other = newResumableId();
    QVERIFY(isValidResumableId(id) && id != other);
    const std::string sealed = sealSecret(token, id);
    // The token's own text must not appear in the sealed form.
    QVERIFY(sealed.find(token) == std::string::npos);
    QCOMPARE(openSecret(sealed, id).value_or(""), token);
    // Opening with another id may fail or may give other bytes; value_or covers both cases, and
    // neither may yield the token.
    QVERIFY(openSecret(sealed, other).value_or("") != token);
    // One extra byte makes opening fail outright rather than give a wrong value.
    QVERIFY(!openSecret(sealed + "x", id));
    // The same token sealed under another id gives a different sealed form.
    QVERIFY(sealSecret(token, other) != sealed);
}

void TestServerUnits::config_data()
{
    // error is a substring the message must contain, and a row that expects an error leaves listen
    // and publicUrl empty. listen is host:port, and publicUrl is the result of effectivePublicUrl.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // part of the message; empty: accepted
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("publicUrl");
    QTest::newRow("defaults") << QStringList() << ""
                              << "127.0.0.1:8470"
                              << "http://127.0.0.1:8470";
    // The trailing slash of the public URL is removed.
    QTest::newRow("every main flag") << QStringList {"--listen",        "0.0.0.0:9000",
                                                     "--data",          "/srv/v",
                                                     "--public-url",    "https://v.example/",
                                                     "--max-upload-mb", "10",
                                                     "--expire-days",   "30"}
                                     << ""
                                     << "0.0.0.0:9000"
                                     << "https://v.example";
    // The flag=value form works. listenHost holds the IPv6 address without brackets, while the
    // public URL puts them back.
    QTest::newRow("equals form") << QStringList {"--listen=[::1]:81"} << ""
                                 << "::1:81"
                                 << "http://[::1]:81";
    // A certificate and key together switch the default scheme to https.
    QTest::newRow("tls changes the scheme") << QStringList {"--tls-cert", "c.pem", "--tls-key", "k.pem"} << ""
                                            << "127.0.0.1:8470"
                                            << "https://127.0.0.1:8470";
    // Either TLS flag alone is refused; the message says the two go together.
    QTest::newRow("cert without key") << QStringList {"--tls-cert", "c.pem"} << "go together"
                                      << ""
                                      << "";
    QTest::newRow("unknown flag") << QStringList {"--colour", "red"} << "unknown setting"
                                  << ""
                                  << "";
    QTest::newRow("missing value") << QStringList {"--listen"} << "needs a value"
                                   << ""
                                   << "";
    QTest::newRow("bad port") << QStringList {"--listen", "127.0.0.1:70000"} << "port"
                              << ""
                              << "";
    // An IPv6 address with a port must be in brackets; the bare form is refused.
    QTest::newRow("bare ipv6") << QStringList {"--listen", "::1:80"} << "brackets"
                               << ""
                               << "";
    QTest::newRow("public url without scheme") << QStringList {"--public-url", "v.example"} << "http"
                                               << ""
                                               << "";
    QTest::newRow("public url with quote") << QStringList {"--public-url", "http://a\"b"} << "quotes"
                                           << ""
                                           << "";
    // Storage in an S3 bucket needs an endpoint and accepts a region; the storage setting does not
    // change listen or the URL.
    QTest::newRow("s3 storage") << QStringList {"--storage",
                                                "s3://videos?endpoint=https://s3.example.org&region=eu-west-1"}
                                << ""
                                << "127.0.0.1:8470"
                                << "http://127.0.0.1:8470";
    QTest::newRow("s3 storage without endpoint") << QStringList {"--storage", "s3://videos"} << "endpoint"
                                                 << ""
                                                 << "";
    QTest::newRow("empty storage") << QStringList {"--storage", ""} << "must name"
                                   << ""
                                   << "";
    // Zero is refused for the upload limit; the same whole-number message appears for a negative
    // expiry.
    QTest::newRow("zero upload size") << QStringList {"--max-upload-mb", "0"} << "whole number"
                                      << ""
                                      << "";
    QTest::newRow("negative days") << QStringList {"--expire-days", "-1"} << "whole number"
                                   << ""
                                   << "";
    QTest::newRow("stray argument") << QStringList {"serve"} << "unexpected"
                                    << ""
                                    << "";
    // The media queue accepts 0, while the rows below refuse 0 for megapixels, time and workers.
    QTest::newRow("media limits") << QStringList {"--media-max-width",      "4096", "--media-max-height", "2160",
                                                  "--media-max-megapixels", "9",    "--media-memory-mb",  "384",
                                                  "--media-time-s",         "5",    "--media-workers",    "2",
                                                  "--media-queue",          "0"}
                                  << ""
                                  << "127.0.0.1:8470"
                                  << "http://127.0.0.1:8470";
    // 100 MB of worker memory is refused, and the message states the lower bound of 256.
    QTest::newRow("worker memory below its libraries") << QStringList {"--media-memory-mb", "100"} << "from 256"
                                                       << ""
                                                       << "";
    QTest::newRow("no megapixels") << QStringList {"--media-max-megapixels", "0"} << "whole number"
                                   << ""
                                   << "";
    QTest::newRow("no media time") << QStringList {"--media-time-s", "0"} << "whole number"
                                   << ""
                                   << "";
    QTest::newRow("no media workers") << QStringList {"--media-workers", "0"} << "whole number"
                                      << ""
                                      << "";
    QTest::newRow("service caps")
        << QStringList {"--max-uploads", "10", "--max-connections", "500", "--max-connections-per-client", "20"} << ""
        << "127.0.0.1:8470"
        << "http://127.0.0.1:8470";
    QTest::newRow("no connections") << QStringList {"--max-connections", "0"} << "whole number"
                                    << ""
                                    << "";
    // Trusted proxies are a comma-separated list that mixes single addresses and CIDR blocks, IPv4
    // and IPv6.
    QTest::newRow("trusted proxies") << QStringList {"--trusted-proxies", "127.0.0.1,10.0.0.0/8,::1"} << ""
                                     << "127.0.0.1:8470"
                                     << "http://127.0.0.1:8470";
    // A host name is refused; only literal addresses and blocks are taken.
    QTest::newRow("trusted proxy not an address")
        << QStringList {"--trusted-proxies", "proxy.local"} << "not an address"
        << ""
        << "";
    QTest::newRow("keys, quota, metrics peers")
        << QStringList {"--uploads", "keys", "--key-quota-mb-per-day", "500", "--metrics-from", "10.0.0.0/8"} << ""
        << "127.0.0.1:8470"
        << "http://127.0.0.1:8470";
    // --uploads takes only open or keys.
    QTest::newRow("uploads neither open nor keys") << QStringList {"--uploads", "closed"} << "open or keys"
                                                   << ""
                                                   << "";
    QTest::newRow("quota not a number") << QStringList {"--key-quota-mb-per-day", "lots"} << "whole number"
                                        << ""
                                        << "";
    QTest::newRow("metrics peer not an address") << QStringList {"--metrics-from", "prometheus"} << "not an address"
                                                 << ""
                                                 << "";
}

void TestServerUnits::config()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, listen);
    QFETCH(QString, publicUrl);
    std::vector<std::string> a;
    for (const QString &s : args)
        a.push_back(s.toStdString());
    // A reader that finds no file for any path; no row here passes --config.
    const auto noFile = [](const std::string &) { return std::optional<std::string>(); };
    // A home directory and an empty fourth argument are passed; configFileAndFlags shows how the
    // two shape dataDir.
    const ConfigOutcome out = parseServerConfig(a, noFile, "/home/u", "");
    if (!error.isEmpty()) {
        QVERIFY(!out.config);
        QVERIFY2(QString::fromStdString(out.error).contains(error), out.error.c_str());
        return;
    }
    QVERIFY2(out.config, out.error.c_str());
    QCOMPARE(QString::fromStdString(out.config->listenHost + ":" + std::to_string(out.config->listenPort)), listen);
    // effectivePublicUrl takes the listen port, so the default URL can name it.
    QCOMPARE(QString::fromStdString(out.config->effectivePublicUrl(out.config->listenPort)), publicUrl);
}

void TestServerUnits::configFileAndFlags()
{
    const std::map<std::string, std::string> files = {
        {"good.conf",
         "# service\nlisten = 127.0.0.1:9001\r\nmax-upload-mb = 100  # small\n\nexpire-days=7\n"
         "min-body-rate-kib = 32\n"},
        {"bad.conf", "listen = 127.0.0.1:9001\nmax-upload-mb\n"},
    };
    const auto reader = [&](const std::string &p) -> std::optional<std::string> {
        const auto it = files.find(p);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // The flag comes before --config yet still overrides the file's max-upload-mb of 100, while
    // the file's other settings apply.
    const ConfigOutcome out =
        parseServerConfig({"--max-upload-mb", "5", "--config", "good.conf"}, reader, "/home/u", "");
    QVERIFY2(out.config, out.error.c_str());
    QCOMPARE(out.config->listenPort, std::uint16_t(9001));
    QCOMPARE(out.config->maxUploadMb, std::uint64_t(5)); // the flag wins, wherever it stands
    QCOMPARE(out.config->expireDays, 7);
    QCOMPARE(out.config->minBodyRateKib, std::uint64_t(32));
    // With no data flag and an empty fourth argument, dataDir is placed under the home directory's
    // .local/share.
    QCOMPARE(out.config->dataDir, std::string("/home/u/.local/share/vidlark-server"));
    const ConfigOutcome bad = parseServerConfig({"--config", "bad.conf"}, reader, "/home/u", "");
    QVERIFY(!bad.config);
    // The error names both the file and the line of the fault.
    QVERIFY2(QString::fromStdString(bad.error).contains("bad.conf:2"), bad.error.c_str());
    // A --config path the reader cannot find makes the whole parse fail.
    QVERIFY(!parseServerConfig({"--config", "missing.conf"}, reader, "/home/u", "").config);
    // A non-empty fourth argument replaces home/.local/share as the base of dataDir, much as
    // XDG_DATA_HOME would.
    const ConfigOutcome xdg = parseServerConfig({}, reader, "/home/u", "/data/x");
    QCOMPARE(xdg.config->dataDir, std::string("/data/x/vidlark-server"));
}

void TestServerUnits::ids()
{
    std::set<std::string> seen;
    // 200 fresh ids must all be valid and all differ; std::set::insert reports false on a repeat,
    // which fails the check.
    for (int i = 0; i < 200; ++i) {
        const std::string id = newVideoId();
        QVERIFY2(isValidId(id), id.c_str());
        QVERIFY(seen.insert(id).second);
        QVERIFY(isValidToken(newDeleteToken()));
    }
    // The equals sign lies outside the id alphabet, and so does the dot.
    QVERIFY(!isValidId("AbCdEfGhIjKlMnOpQrSt_="));
    QVERIFY(!isValidId(std::string(22, '.')));
    // Known SHA-256 of "abc".
    QCOMPARE(tokenHash("abc"), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // sameHash compares two hex digests and reports equal digests only.
    QVERIFY(sameHash(tokenHash("x"), tokenHash("x")));
    QVERIFY(!sameHash(tokenHash("x"), tokenHash("y")));
    const unsigned char bytes[] = {0xfb, 0xff, 0x00};
    // Three bytes give four characters with no padding, and the expected text shows - and _ in
    // place of + and /.
    QCOMPARE(base64Url(bytes, 3), std::string("-_8A"));
}

void TestServerUnits::httpDates()
{
    // Formatting and parsing the fixed date form return the same instant in both directions.
    QCOMPARE(httpDate(784111777), std::string("Sun, 06 Nov 1994 08:49:37 GMT"));
    QCOMPARE(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT").value_or(-1), std::int64_t(784111777));
    // The older form with a full weekday and a two-digit year is refused; only the fixed form is
    // read.
    QVERIFY(!parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"));
    QVERIFY(!parseHttpDate("Sun, 06 Foo 1994 08:49:37 GMT"));
}

void TestServerUnits::pagesEscapeAndTranslate()
{
    // Only the fields the page shows are set: id, base URL, size, duration and poster.
    VideoView v;
    v.id = "AbCdEfGhIjKlMnOpQrSt_-";
    v.publicUrl = "https://v.example/a&b";
    v.width = 640;
    v.height = 480;
    v.durationMs = 65400;
    v.bytes = 12500000;
    v.hasPoster = true;
    const QString en = QString::fromStdString(videoPage(v, Lang::En));
    // The & in the public URL reaches the page as &amp;, and the raw a&b never appears.
    QVERIFY(en.contains("https://v.example/a&amp;b/v/AbCdEfGhIjKlMnOpQrSt_-.mp4"));
    QVERIFY(!en.contains("a&b"));
    QVERIFY(en.contains("og:video:secure_url"));
    // 65400 ms reads as 1:05, and 12500000 bytes as 12.5 MB.
    QVERIFY(en.contains("1:05"));
    QVERIFY(en.contains("12.5 MB"));
    // The large-image card type is absent even with hasPoster set.
    QVERIFY(!en.contains("summary_large_image"));
    const QString pt = QString::fromStdString(videoPage(v, Lang::Pt));
    QVERIFY(pt.contains("lang=\"pt\""));
    // The Portuguese page writes the size with a decimal comma.
    QVERIFY(pt.contains("12,5 MB"));
    QVERIFY(pt.contains("Copiar link"));
    // With an http base URL the page leaves out the secure_url tag that the https URL produced.
    v.publicUrl = "http://127.0.0.1:8470";
    QVERIFY(!QString::fromStdString(videoPage(v, Lang::Es)).contains("secure_url"));
    // An unknown language code falls back to English.
    QCOMPARE(langFromCode("br"), Lang::En);
    // 3723000 ms is 1 h, 2 min and 3 s, which shows as 1:02:03.
    QCOMPARE(formatDuration(3723000), std::string("1:02:03"));
    // pagePolicy(false) forbids framing, and pagePolicy(true) leaves the frame-ancestors directive
    // out entirely.
    QVERIFY(pagePolicy(false).find("frame-ancestors 'none'") != std::string::npos);
    QVERIFY(pagePolicy(true).find("frame-ancestors") == std::string::npos);
}

void TestServerUnits::headFraming_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("folded");
    QTest::addColumn<QByteArray>("transferEncoding");
    QTest::addColumn<bool>("accepted");
    const QByteArray plain = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    // Only a lone chunked is accepted, in any case and with blanks trimmed. Any list is refused,
    // even one that ends in chunked.
    QTest::newRow("chunked") << plain << false << QByteArray("chunked") << true;
    QTest::newRow("Chunked with blanks") << plain << false << QByteArray("  Chunked ") << true;
    QTest::newRow("chunked, identity") << plain << false << QByteArray("chunked, identity") << false;
    QTest::newRow("gzip, chunked") << plain << false << QByteArray("gzip, chunked") << false;
    QTest::newRow("empty") << plain << false << QByteArray("") << false;
    // A header line that starts with a space or a tab continues the previous line, which is
    // obsolete folding.
    QTest::newRow("folded with a space") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << true
                                         << QByteArray("chunked") << true;
    QTest::newRow("folded with a tab") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n\tb\r\n\r\n") << true
                                       << QByteArray("chunked") << true;
    // Past the head's blank line is body, where anything goes.
    QTest::newRow("blank in the body") << plain + " x\r\n y" << false << QByteArray("chunked") << true;
    // The head has no blank line yet, and a trailing line that starts with a blank already counts
    // as folding.
    QTest::newRow("head not ended yet") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n ") << true << QByteArray("chunked")
                                        << true;
}

void TestServerUnits::headFraming()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, folded);
    QFETCH(QByteArray, transferEncoding);
    QFETCH(bool, accepted);
    QCOMPARE(hasObsoleteFolding(std::string_view(head.constData(), size_t(head.size()))), folded);
    QCOMPARE(transferEncodingAccepted(transferEncoding.toStdString()), accepted);
}

void TestServerUnits::announcedUploadLength_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("length"); // -1: not a length
    QTest::newRow("digits") << QByteArray("1572864") << qint64(1572864);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    // Blanks around the digits are trimmed.
    QTest::newRow("blanks around") << QByteArray(" 12 ") << qint64(12);
    // Nineteen nines fit in 64 unsigned bits but not in qint64.
    QTest::newRow("largest taken") << QByteArray("9999999999999999999") << qint64(-2);
    // 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value, so it is refused
    // rather than wrapped.
    QTest::newRow("twenty digits") << QByteArray("18446744073709551616") << qint64(-1);
    // A sign, a plus, an exponent or a list of values is each refused; only plain digits form a
    // length.
    QTest::newRow("sign") << QByteArray("-1") << qint64(-1);
    QTest::newRow("plus") << QByteArray("+5") << qint64(-1);
    QTest::newRow("exponent") << QByteArray("1e6") << qint64(-1);
    QTest::newRow("two values") << QByteArray("5, 6") << qint64(-1);
    QTest::newRow("empty") << QByteArray("") << qint64(-1);
}

// -2 stands for 9999999999999999999, past qint64.
void TestServerUnits::announcedUploadLength()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, length);
    const std::optional<std::uint64_t> got = server::announcedUploadLength(value.toStdString());
    if (length == -1) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, length == -2 ? std::uint64_t(9999999999999999999ULL) : std::uint64_t(length));
}

using Arrivals = QList<QPair<int, int>>; // (ms after the body began, KiB received by then)

void TestServerUnits::bodyRate_data()
{
    QTest::addColumn<int>("graceS");
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<int>("deadlineMs"); // -1: never judged
    // 16 KiB/s over 10 s windows: 160 KiB per window.
    QTest::newRow("nothing yet") << 10 << Arrivals {} << 10000;
    // 1024 KiB at 16 KiB/s would cover 64 s, yet the deadline is only 500 + 10000 = 10500 ms, one
    // window past the burst.
    QTest::newRow("a 1 MiB burst buys one window, not a minute") << 10 << Arrivals {{500, 1024}} << 10500;
    // 100 KiB is less than the 160 KiB of one window, so the deadline stays at the grace end of
    // 10000 ms.
    QTest::newRow("under one window's bytes") << 10 << Arrivals {{1000, 100}} << 10000;
    Arrivals steady;
    for (int s = 1; s <= 20; ++s)
        steady.append({s * 1000, 16 * s});
    // Twenty seconds of exactly 16 KiB per second; the expected 21000 ms is one 10 s window after
    // the arrival at 11000 ms.
    QTest::newRow("16 KiB every second") << 10 << steady << 21000;
    // The total at 8000 ms is only 1 KiB above the burst, and the deadline stays at 10500 ms.
    QTest::newRow("burst, then a trickle") << 10 << Arrivals {{500, 1024}, {8000, 1025}} << 10500;
    // With 30 s of grace, the grace end of 30000 ms comes later than 10500 and is the deadline.
    QTest::newRow("a long grace") << 30 << Arrivals {{500, 1024}} << 30000;
}

void TestServerUnits::bodyRate()
{
    QFETCH(int, graceS);
    QFETCH(Arrivals, arrivals);
    QFETCH(int, deadlineMs);
    using std::chrono::milliseconds;
    // An arbitrary start one hour after the clock's zero; every deadline is compared as an offset
    // from it.
    const auto start = BodyRateWindow::Clock::time_point() + std::chrono::hours(1);
    BodyRateWindow w(16 * 1024, std::chrono::seconds(10), std::chrono::seconds(graceS), start);
    for (const auto &[ms, kib] : arrivals)
        w.received(start + milliseconds(ms), std::uint64_t(kib) * 1024);
    QCOMPARE(std::chrono::duration_cast<milliseconds>(w.deadline() - start).count(), deadlineMs);
    // A required rate of 0 turns judging off: the deadline is the clock's largest time point,
    // whatever the grace.
    BodyRateWindow unjudged(0, std::chrono::seconds(10), std::chrono::seconds(graceS), start);
    QCOMPARE(unjudged.deadline(), BodyRateWindow::Clock::time_point::max());
}

void TestServerUnits::forwardedClients_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QString>("forwardedFor");
    QTest::addColumn<QString>("group"); // what per-client limits count under
    // With no trusted proxies the forwarding header is ignored, and the peer's own address is
    // used.
    QTest::newRow("no proxy: the header is ignored") << "203.0.113.5"
                                                     << ""
                                                     << "198.51.100.7"
                                                     << "203.0.113.5";
    QTest::newRow("untrusted peer") << "203.0.113.5"
                                    << "127.0.0.1"
                                    << "198.51.100.7"
                                    << "203.0.113.5";
    QTest::newRow("our proxy") << "127.0.0.1"
                               << "127.0.0.1"
                               << "198.51.100.7"
                               << "198.51.100.7";
    // Entries are taken from the right, so the address the client wrote itself, on the left, is
    // not believed.
    QTest::newRow("client-made entry on the left") << "127.0.0.1"
                                                   << "127.0.0.1"
                                                   << "6.6.6.6, 198.51.100.7"
                                                   << "198.51.100.7";
    QTest::newRow("two proxies of ours") << "127.0.0.1"
                                         << "127.0.0.1,10.0.0.0/8"
                                         << "198.51.100.7, 10.1.2.3"
                                         << "198.51.100.7";
    // When a trusted proxy sends no header, or one that cannot be read, the client falls back to
    // the proxy's own address.
    QTest::newRow("no header from our proxy") << "127.0.0.1"
                                              << "127.0.0.1"
                                              << ""
                                              << "127.0.0.1";
    QTest::newRow("garbage from our proxy") << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "not-an-address"
                                            << "127.0.0.1";
    // When the only entry is itself a trusted address, it is still taken as the client.
    QTest::newRow("only proxies listed") << "127.0.0.1"
                                         << "127.0.0.1,10.0.0.0/8"
                                         << "10.1.2.3"
                                         << "10.1.2.3";
    // An IPv4-mapped IPv6 peer matches the IPv4 trusted entry.
    QTest::newRow("mapped IPv4 peer") << "::ffff:127.0.0.1"
                                      << "127.0.0.1"
                                      << "198.51.100.7"
                                      << "198.51.100.7";
    // IPv6 clients are grouped by their /64 prefix, so each /64 counts as one client toward the
    // limits.
    QTest::newRow("IPv6 client by its /64") << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "2001:db8:1:2:aaaa::1"
                                            << "2001:db8:1:2::/64";
    QTest::newRow("IPv6 peer by its /64") << "2001:db8:1:2:3:4:5:6"
                                          << ""
                                          << ""
                                          << "2001:db8:1:2::/64";
    QTest::newRow("the next /64") << "2001:db8:1:3::1"
                                  << ""
                                  << ""
                                  << "2001:db8:1:3::/64";
}

void TestServerUnits::forwardedClients()
{
    QFETCH(QString, peer);
    QFETCH(QString, trusted);
    QFETCH(QString, forwardedFor);
    QFETCH(QString, group);
    std::string why;
    // An empty list of trusted proxies parses to an empty list rather than an error.
    const auto blocks = parseAddressBlocks(trusted.toStdString(), why);
    QVERIFY2(blocks, why.c_str());
    const auto client = forwardedClient(net::ip::make_address(peer.toStdString()), forwardedFor.toStdString(), *blocks);
    QCOMPARE(QString::fromStdString(clientGroup(client)), group);
}

void TestServerUnits::addressBlocks()
{
    std::string why;
    // Blanks around entries are trimmed, and a bare address becomes a block of just that address.
    const auto blocks = parseAddressBlocks(" 10.0.0.0/8 , ::1, 192.168.1.7", why);
    QVERIFY2(blocks, why.c_str());
    QCOMPARE(blocks->size(), size_t(3));
    QVERIFY((*blocks)[0].contains(net::ip::make_address("10.255.0.1")));
    QVERIFY(!(*blocks)[0].contains(net::ip::make_address("11.0.0.1")));
    QVERIFY((*blocks)[1].contains(net::ip::make_address("::1")));
    // The IPv6 loopback block does not contain the IPv4 loopback; the two address families are
    // kept apart.
    QVERIFY(!(*blocks)[1].contains(net::ip::make_address("127.0.0.1")));
    QVERIFY(!(*blocks)[2].contains(net::ip::make_address("192.168.1.8")));
    // An empty string gives an empty list, not an error.
    QVERIFY(parseAddressBlocks("", why)->empty());
    // A prefix wider than the family allows, a prefix that is not a number, an empty entry from a
    // doubled comma, and an address with a port are each refused.
    for (const char *bad : {"10.0.0.0/33", "::/129", "nonsense", "10.0.0.0/x", "10.0.0.0/8,,", "1.2.3.4:80"})
        QVERIFY2(!parseAddressBlocks(bad, why), bad);
}

void TestServerUnits::proxyHeaders_data()
{
    // bytes is the start of a connection, length is how many of those bytes the header takes, and
    // source is the client address it reports.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("source");
    const int notProxy = int(ProxyHeader::Kind::NotProxy), needMore = int(ProxyHeader::Kind::NeedMore),
              invalid = int(ProxyHeader::Kind::Invalid), parsed = int(ProxyHeader::Kind::Parsed);
    const QByteArray v1 = "PROXY TCP4 198.51.100.7 10.0.0.1 51234 443\r\n";
    // The length counts the whole line through its CRLF; the request that follows is left unread.
    QTest::newRow("v1 TCP4") << v1 + "GET / HTTP/1.1\r\n" << parsed << int(v1.size()) << "198.51.100.7";
    // 46 bytes is the whole text line, including its CRLF.
    QTest::newRow("v1 TCP6") << QByteArray("PROXY TCP6 2001:db8::7 2001:db8::1 51234 443\r\n") << parsed << 46
                             << "2001:db8::7";
    // UNKNOWN parses with no source: 13 characters of text plus the CRLF make 15.
    QTest::newRow("v1 UNKNOWN") << QByteArray("PROXY UNKNOWN\r\n") << parsed << 15 << "";
    // A cut line, or even just a prefix of the keyword, asks for more bytes rather than failing.
    QTest::newRow("v1 cut") << v1.left(20) << needMore << 0 << "";
    QTest::newRow("v1 prefix") << QByteArray("PRO") << needMore << 0 << "";
    // The address family must agree with the addresses given.
    QTest::newRow("v1 TCP4 with an IPv6 address")
        << QByteArray("PROXY TCP4 2001:db8::7 ::1 1 2\r\n") << invalid << 0 << "";
    // A line that runs on without a CRLF is Invalid, not NeedMore, so reading it has a bound.
    QTest::newRow("v1 too long") << "PROXY TCP4 " + QByteArray(120, '1') << invalid << 0 << "";
    QTest::newRow("v1 garbage family") << QByteArray("PROXY SCTP a b 1 2\r\n") << invalid << 0 << "";
    // The explicit length of 12 keeps the embedded zero byte in the binary signature.
    const QByteArray signature("\r\n\r\n\0\r\nQUIT\n", 12);
    const QByteArray v2tcp4 = signature
        + QByteArray::fromHex("2111000cc6336407"
                              "0a000001"
                              "c822"
                              "01bb");
    // 28 is the 12-byte signature plus the 16 bytes after it; the trailing GET is left for the
    // request reader.
    QTest::newRow("v2 TCP4") << v2tcp4 + "GET" << parsed << 28 << "198.51.100.7";
    // 16 bytes, the signature plus four more, and no source.
    QTest::newRow("v2 LOCAL") << signature + QByteArray::fromHex("20000000") << parsed << 16 << "";
    QTest::newRow("v2 cut") << v2tcp4.left(20) << needMore << 0 << "";
    QTest::newRow("v2 bad command") << signature + QByteArray::fromHex("2f110000") << invalid << 0 << "";
    // A header announcing more bytes than allowed is Invalid at once rather than waiting for them.
    QTest::newRow("v2 too long") << signature + QByteArray::fromHex("2111ffff") << invalid << 0 << "";
    // Neither a plain request nor the start of a TLS record looks like a proxy header, so both are
    // NotProxy.
    QTest::newRow("a request") << QByteArray("GET / HTTP/1.1\r\n") << notProxy << 0 << "";
    QTest::newRow("a TLS hello") << QByteArray::fromHex("160301") << notProxy << 0 << "";
}

void TestServerUnits::proxyHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(QString, source);
    const ProxyHeader h = ProxyHeader::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    QCOMPARE(int(h.kind), kind);
    if (h.kind != ProxyHeader::Kind::Parsed)
        return;
    QCOMPARE(int(h.length), length);
    // source is optional, and an absent source compares as an empty string.
    QCOMPARE(h.source ? QString::fromStdString(h.source->to_string()) : QString(), source);
}

void TestServerUnits::defaultUploadAccess_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("publicUrl");
    // open means the default is UploadAccess::Open. It holds only for a loopback listener whose
    // public URL, if any, also names a loopback host.
    QTest::addColumn<bool>("open");
    QTest::newRow("loopback, no public address") << "127.0.0.1"
                                                 << "" << true;
    QTest::newRow("loopback, loopback links") << "127.0.0.1"
                                              << "http://127.0.0.1:8470" << true;
    // localhost counts as loopback, and a trailing slash does not matter.
    QTest::newRow("localhost links") << "127.0.0.1"
                                     << "http://localhost:8470/" << true;
    QTest::newRow("other loopback address") << "127.0.0.2"
                                            << "http://127.0.0.2" << true;
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "http://[::1]:8470" << true;
    // A loopback listener whose public URL names an outside host is not open.
    QTest::newRow("behind a proxy") << "127.0.0.1"
                                    << "https://videos.example.org" << false;
    QTest::newRow("every address") << "0.0.0.0"
                                   << "" << false;
    QTest::newRow("every IPv6 address") << "::"
                                        << "http://127.0.0.1:8470" << false;
    QTest::newRow("a LAN address") << "192.168.1.10"
                                   << "http://192.168.1.10:8470" << false;
    // Text before the @ is ignored; the host after it decides, and here that host is not loopback.
    QTest::newRow("loopback user part only") << "127.0.0.1"
                                             << "http://127.0.0.1@videos.example.org" << false;
    // localhost must be the whole host name, not the first label of a longer one.
    QTest::newRow("localhost as a subdomain") << "127.0.0.1"
                                              << "http://localhost.example.org" << false;
    // An IPv4-mapped loopback listener counts as loopback.
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1"
                                     << "" << true;
}

void TestServerUnits::defaultUploadAccess()
{
    QFETCH(QString, listen);
    QFETCH(QString, publicUrl);
    QFETCH(bool, open);
    const UploadAccess access = server::defaultUploadAccess(listen.toStdString(), publicUrl.toStdString());
    QCOMPARE(access == UploadAccess::Open, open);
}

void TestServerUnits::bearerCredentials_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("credentials"); // empty: none
    QTest::newRow("bearer") << QByteArray("Bearer abc-_9") << QByteArray("abc-_9");
    // The scheme name matches in any case.
    QTest::newRow("scheme in any case") << QByteArray("bEARER abc") << QByteArray("abc");
    QTest::newRow("blanks around") << QByteArray("  Bearer   abc  ") << QByteArray("abc");
    // The characters + / and a trailing = are accepted in the credentials.
    QTest::newRow("token68 padding") << QByteArray("Bearer ab+/c==") << QByteArray("ab+/c==");
    QTest::newRow("basic") << QByteArray("Basic YTpi") << QByteArray();
    QTest::newRow("no credentials") << QByteArray("Bearer") << QByteArray();
    QTest::newRow("only blanks") << QByteArray("Bearer   ") << QByteArray();
    // More than one word after the scheme refuses the whole header.
    QTest::newRow("two words") << QByteArray("Bearer abc def") << QByteArray();
    QTest::newRow("quote inside") << QByteArray("Bearer a\"b") << QByteArray();
    // A scheme with no blank before the credentials is refused.
    QTest::newRow("scheme glued") << QByteArray("Bearerabc") << QByteArray();
    // A 513-character credential is refused.
    QTest::newRow("too long") << "Bearer " + QByteArray(513, 'a') << QByteArray();
}

void TestServerUnits::bearerCredentials()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, credentials);
    const auto got = server::bearerCredentials(std::string_view(header.constData(), size_t(header.size())));
    QCOMPARE(QByteArray::fromStdString(got.value_or("")), credentials);
}

void TestServerUnits::matchingKeys_data()
{
    QTest::addColumn<QByteArray>("presented");
    QTest::addColumn<QByteArray>("name"); // empty: refused
    QTest::newRow("valid key") << QByteArray("key-of-laptop") << QByteArray("laptop");
    QTest::newRow("another valid key") << QByteArray("key-of-phone") << QByteArray("phone");
    QTest::newRow("revoked key") << QByteArray("key-of-old") << QByteArray();
    QTest::newRow("unknown key") << QByteArray("key-of-nobody") << QByteArray();
    // Presenting the stored hash as if it were a key is refused.
    QTest::newRow("the hash itself") << QByteArray::fromStdString(tokenHash("key-of-laptop")) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

// Only the hashes are looked at; a revoked key is refused like a wrong one.
void TestServerUnits::matchingKeys()
{
    QFETCH(QByteArray, presented);
    QFETCH(QByteArray, name);
    // Each record holds a name, the hash of its key and two numbers. Only the second record has a
    // nonzero last field, and it is the one refused.
    const std::vector<UploadKeyRecord> keys = {
        {"laptop", tokenHash("key-of-laptop"), 100, 0},
        {"old", tokenHash("key-of-old"), 100, 200},
        {"phone", tokenHash("key-of-phone"), 300, 0},
    };
    const auto found = matchingKey(keys, presented.toStdString());
    QCOMPARE(QByteArray::fromStdString(found ? found->name : ""), name);
    // Letters, digits, dash, dot and underscore are accepted. Empty, blank, semicolon, slash and
    // non-ASCII names are refused, and 65 characters is too long.
    QVERIFY(isValidKeyName("laptop-2.home_x"));
    for (const char *bad : {"", "two words", "semi;colon", "slash/name", "ümlaut"})
        QVERIFY2(!isValidKeyName(bad), bad);
    QVERIFY(!isValidKeyName(std::string(65, 'a')));
    const std::string fresh = newUploadKey();
    // A new key is 43 characters long, and two made in a row differ.
    QCOMPARE(fresh.size(), size_t(43));
    QVERIFY(fresh != newUploadKey());
}

void TestServerUnits::keyQuota_data()
{
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<quint64>("stored"); // by the key in the window
    QTest::addColumn<quint64>("inProgress"); // claimed by its running upload
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<bool>("granted");
    // A limit of 0 means no limit, so any amount is granted.
    QTest::newRow("no limit") << quint64(0) << quint64(1) << quint64(1) << quint64(1) << true;
    // 400 + 600 = 1000 fits exactly, while 601 goes one byte over.
    QTest::newRow("fits exactly") << quint64(1000) << quint64(400) << quint64(0) << quint64(600) << true;
    QTest::newRow("one byte over") << quint64(1000) << quint64(400) << quint64(0) << quint64(601) << false;
    // 700 claimed by the running upload plus 301 makes 1001, over the limit; 300 makes 1000 and
    // fits.
    QTest::newRow("running upload counts") << quint64(1000) << quint64(0) << quint64(700) << quint64(301) << false;
    QTest::newRow("beside a running upload") << quint64(1000) << quint64(0) << quint64(700) << quint64(300) << true;
    // Once stored bytes pass the limit, even a claim of 0 bytes is refused.
    QTest::newRow("stored past the limit") << quint64(1000) << quint64(1200) << quint64(0) << quint64(0) << false;
}

void TestServerUnits::keyQuota()
{
    QFETCH(quint64, limit);
    QFETCH(quint64, stored);
    QFETCH(quint64, inProgress);
    QFETCH(quint64, bytes);
    QFETCH(bool, granted);
    KeyQuota quota(limit);
    // This claim stands for the running upload; its stored argument is 0, so only inProgress
    // counts.
    KeyQuota::Claim running = quota.claim("k", inProgress, 0);
    QVERIFY(running);
    // The second claim is made while the first is still held, so both amounts count against the
    // limit.
    QCOMPARE(bool(quota.claim("k", bytes, stored)), granted);
    // Another key has its own allowance; an ended upload gives its bytes back.
    QVERIFY(quota.claim("other", bytes <= limit || limit == 0 ? bytes : 0, 0));
    // Assigning an empty Claim releases the running upload's bytes, after which the same claim
    // succeeds whenever stored + bytes fits.
    running = {};
    QCOMPARE(bool(quota.claim("k", bytes, stored)), limit == 0 || stored + bytes <= limit);
}

void TestServerUnits::metricsPeers_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("client"); // who a trusted proxy forwards for
    QTest::addColumn<QString>("metricsFrom");
    QTest::addColumn<bool>("shown");
    QTest::newRow("loopback") << "127.0.0.1"
                              << "127.0.0.1"
                              << "" << true;
    QTest::newRow("other loopback address") << "127.0.0.9"
                                            << "127.0.0.9"
                                            << "" << true;
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "::1"
                                   << "" << true;
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1"
                                     << "::ffff:127.0.0.1"
                                     << "" << true;
    QTest::newRow("outside peer") << "203.0.113.5"
                                  << "203.0.113.5"
                                  << "" << false;
    // A peer outside loopback is allowed only when a listed block contains it.
    QTest::newRow("outside peer, listed") << "10.1.2.3"
                                          << "10.1.2.3"
                                          << "10.0.0.0/8" << true;
    QTest::newRow("outside peer, other block listed") << "11.1.2.3"
                                                      << "11.1.2.3"
                                                      << "10.0.0.0/8" << false;
    // Both the peer and the client it stands for must be allowed: a loopback proxy forwarding for
    // an outsider is refused, and so is a listed proxy.
    QTest::newRow("local proxy for an outsider") << "127.0.0.1"
                                                 << "203.0.113.5"
                                                 << "" << false;
    QTest::newRow("local proxy for a listed client") << "127.0.0.1"
                                                     << "10.1.2.3"
                                                     << "10.0.0.0/8" << true;
    QTest::newRow("listed proxy for an outsider") << "10.0.0.2"
                                                  << "203.0.113.5"
                                                  << "10.0.0.0/8" << false;
    QTest::newRow("unknown peer") << "0.0.0.0"
                                  << "0.0.0.0"
                                  << "0.0.0.0/0" << false;
}

void TestServerUnits::metricsPeers()
{
    QFETCH(QString, peer);
    QFETCH(QString, client);
    QFETCH(QString, metricsFrom);
    QFETCH(bool, shown);
    std::string why;
    const auto allowed = parseAddressBlocks(metricsFrom.toStdString(), why);
    QVERIFY2(allowed, why.c_str());
    QCOMPARE(metricsAllowed(net::ip::make_address(peer.toStdString()), net::ip::make_address(client.toStdString()),
                            *allowed),
             shown);
}

void TestServerUnits::adminCommands_data()
{
    using Kind = AdminCommand::Kind;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("keyFilter");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("error"); // part of the message
    const QString id = "AbCdEfGhIjKlMnOpQrSt_-";
    // Arguments with no command word give Kind::None and no error, which means the service itself.
    QTest::newRow("the service") << QStringList {"--data", "/d"} << Kind::None << ""
                                 << "" << QStringList() << "";
    QTest::newRow("keys add") << QStringList {"keys", "add", "laptop"} << Kind::KeysAdd << "laptop"
                              << "" << QStringList() << "";
    // Settings may stand before or after the name, and they pass through to settings in their
    // original order.
    QTest::newRow("settings around the name")
        << QStringList {"keys", "add", "--data", "/d", "laptop", "--metadata=sqlite:/x"} << Kind::KeysAdd << "laptop"
        << "" << QStringList {"--data", "/d", "--metadata=sqlite:/x"} << "";
    QTest::newRow("keys list") << QStringList {"keys", "list", "--config", "/etc/v.conf"} << Kind::KeysList << ""
                               << "" << QStringList {"--config", "/etc/v.conf"} << "";
    QTest::newRow("keys revoke") << QStringList {"keys", "revoke", "old"} << Kind::KeysRevoke << "old"
                                 << "" << QStringList() << "";
    // --key, in either form, is taken out of the settings by videos list and becomes keyFilter.
    QTest::newRow("videos list by key") << QStringList {"videos", "list", "--key", "laptop", "--data", "/d"}
                                        << Kind::VideosList << ""
                                        << "laptop" << QStringList {"--data", "/d"} << "";
    QTest::newRow("videos list, --key=") << QStringList {"videos", "list", "--key=laptop"} << Kind::VideosList << ""
                                         << "laptop" << QStringList() << "";
    QTest::newRow("videos delete") << QStringList {"videos", "delete", id} << Kind::VideosDelete << id << ""
                                   << QStringList() << "";
    QTest::newRow("name with blank") << QStringList {"keys", "add", "my laptop"} << Kind::None << ""
                                     << "" << QStringList() << "not a key name";
    QTest::newRow("name with semicolon") << QStringList {"keys", "revoke", "a;b"} << Kind::None << ""
                                         << "" << QStringList() << "not a key name";
    QTest::newRow("add without a name") << QStringList {"keys", "add"} << Kind::None << ""
                                        << "" << QStringList() << "needs the key's name";
    QTest::newRow("two names") << QStringList {"keys", "add", "a", "b"} << Kind::None << ""
                               << "" << QStringList() << "unexpected argument";
    QTest::newRow("list with a name") << QStringList {"keys", "list", "a"} << Kind::None << ""
                                      << "" << QStringList() << "unexpected argument";
    // An unknown verb after keys gives a usage message.
    QTest::newRow("unknown verb") << QStringList {"keys", "show"} << Kind::None << ""
                                  << "" << QStringList() << "keys needs add NAME";
    // delete needs a valid video ID; a path is refused.
    QTest::newRow("not a video ID") << QStringList {"videos", "delete", "../x"} << Kind::None << ""
                                    << "" << QStringList() << "not a video ID";
    QTest::newRow("--key without a name") << QStringList {"videos", "list", "--key"} << Kind::None << ""
                                          << "" << QStringList() << "--key needs a key name";
    QTest::newRow("--key only on videos list") << QStringList {"keys", "list", "--key", "x"} << Kind::KeysList << ""
                                               << "" << QStringList {"--key", "x"} << "";
}

// The words of an operator's command; what is left goes to the settings
// (where an unknown one like keys list's --key is refused as any other).
void TestServerUnits::adminCommands()
{
    QFETCH(QStringList, args);
    QFETCH(AdminCommand::Kind, kind);
    QFETCH(QString, argument);
    QFETCH(QString, keyFilter);
    QFETCH(QStringList, settings);
    QFETCH(QString, error);
    std::vector<std::string> a;
    for (const QString &s : args)
        a.push_back(s.toStdString());
    const AdminCommand c = parseAdminCommand(a);
    // contains("") is always true, so this line checks the message only when one is expected; the
    // next line requires an empty error exactly when none is expected.
    QVERIFY2(QString::fromStdString(c.error).contains(error), c.error.c_str());
    QCOMPARE(c.error.empty(), error.isEmpty());
    QCOMPARE(c.kind, kind);
    // For None, which covers every error row, argument, filter and settings are not compared.
    if (kind == AdminCommand::Kind::None)
        return;
    QCOMPARE(QString::fromStdString(c.argument), argument);
    QCOMPARE(QString::fromStdString(c.keyFilter.value_or("")), keyFilter);
    QStringList rest;
    for (const std::string &s : c.settings)
        rest << QString::fromStdString(s);
    QCOMPARE(rest, settings);
}

// Builds a main() that runs the test class under a QCoreApplication, with no GUI; the .moc include
// supplies the generated meta-object code that the slots need.
QTEST_GUILESS_MAIN(TestServerUnits)
#include "tst_serverunits.moc"
