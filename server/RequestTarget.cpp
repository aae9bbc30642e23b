/*
 * Maps a method and request target to a Route. resolveTarget splits off the query and routeOfPath
 * matches the path, checking any id or token it carries. The kMethods row for that route then
 * decides whether the method is allowed and what a 405's Allow header lists. loggablePath later
 * turns the resolved target into a string fit for the request log.
 */
#include "RequestTarget.h"

#include "ResumableId.h"
#include "VideoId.h"

namespace server {

namespace {

// There is one row per Route except NotFound, so every route routeOfPath can return finds exactly
// one rule.
struct MethodRule {
    Route route;
    const char *methods; // space separated, as in Allow
};

// GET includes HEAD everywhere: HEAD answers as GET without the body.
constexpr MethodRule kMethods[] = {
    {Route::Upload, "POST OPTIONS"},
    {Route::UploadQuestion, "POST OPTIONS"},
    {Route::VideoPage, "GET HEAD DELETE"},
    {Route::VideoFile, "GET HEAD"},
    {Route::Poster, "GET HEAD"},
    {Route::DeleteApi, "GET HEAD DELETE"},
    {Route::Embed, "GET HEAD"},
    {Route::DeleteConfirm, "GET HEAD POST"},
    {Route::DeleteDo, "GET HEAD POST"},
    {Route::Faq, "GET HEAD"},
    {Route::Health, "GET HEAD"},
    {Route::Metrics, "GET HEAD"},
    {Route::Stylesheet, "GET HEAD"},
    {Route::Script, "GET HEAD"},
    {Route::ResumableOffer, "OPTIONS POST"},
    {Route::ResumableCreate, "OPTIONS POST"},
    {Route::ResumableState, "HEAD PATCH DELETE"},
    {Route::ResumablePatch, "HEAD PATCH DELETE"},
};

// Looks for an exact word in a space-separated list. For "GET HEAD DELETE" and "HEAD", "GET"
// fails, the rest becomes "HEAD DELETE", and "HEAD" matches; "GE" would match nothing. substr(0,
// npos) takes the last word whole.
bool listed(std::string_view methods, std::string_view m)
{
    while (!methods.empty()) {
        const std::size_t sp = methods.find(' ');
        if (methods.substr(0, sp) == m)
            return true;
        methods = sp == std::string_view::npos ? std::string_view() : methods.substr(sp + 1);
    }
    return false;
}

// Puts the list into Allow's form in two passes: spaces become commas, then a space follows each
// comma, so "GET HEAD POST" becomes "GET, HEAD, POST".
std::string allowHeader(std::string_view methods)
{
    std::string out(methods);
    for (char &c : out) {
        if (c == ' ')
            c = ',';
    }
    std::string spaced;
    for (char c : out) {
        spaced += c;
        if (c == ',')
            spaced += ' ';
    }
    return spaced;
}

// Resolves the path; the method only picks between routes that share one
// path (a page and its deletion by DELETE, the confirmation and the POST).
Route routeOfPath(std::string_view path, std::string_view method, RequestTarget &t)
{
    if (path == "/upload.php")
        return method == "OPTIONS" ? Route::UploadQuestion : Route::Upload;
    if (path == "/faq" || path == "/")
        return Route::Faq;
    if (path == "/healthz")
        return Route::Health;
    if (path == "/metrics")
        return Route::Metrics;
    if (path == "/static/page.css")
        return Route::Stylesheet;
    if (path == "/static/page.js")
        return Route::Script;
    // A 26-character tail ending in .mp4 or .jpg is a 22-character id plus its extension, and the
    // extension overrides the method's choice, so DELETE on /v/ID.mp4 becomes VideoFile. Any other
    // tail is checked as a bare id.
    if (path.substr(0, 3) == "/v/") {
        std::string_view rest = path.substr(3);
        Route r = method == "DELETE" ? Route::DeleteApi : Route::VideoPage;
        if (rest.size() == 26 && rest.substr(22) == ".mp4")
            r = Route::VideoFile;
        else if (rest.size() == 26 && rest.substr(22) == ".jpg")
            r = Route::Poster;
        if (r == Route::VideoFile || r == Route::Poster)
            rest = rest.substr(0, 22);
        if (!isValidId(rest))
            return Route::NotFound;
        t.id = std::string(rest);
        return r;
    }
    // The bare collection path is tested before the /files/ prefix, whose empty id would otherwise
    // fail validation and give NotFound.
    if (path == "/files/")
        return method == "POST" ? Route::ResumableCreate : Route::ResumableOffer;
    if (path.substr(0, 7) == "/files/") {
        if (!isValidResumableId(path.substr(7)))
            return Route::NotFound;
        t.id = std::string(path.substr(7));
        return method == "PATCH" ? Route::ResumablePatch : Route::ResumableState;
    }
    if (path.substr(0, 3) == "/e/") {
        if (!isValidId(path.substr(3)))
            return Route::NotFound;
        t.id = std::string(path.substr(3));
        return Route::Embed;
    }
    // The part after /d/ must split at its first slash into a valid id and a valid token; without
    // a slash the route is NotFound.
    if (path.substr(0, 3) == "/d/") {
        const std::string_view rest = path.substr(3);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !isValidId(rest.substr(0, slash))
            || !isValidToken(rest.substr(slash + 1)))
            return Route::NotFound;
        t.id = std::string(rest.substr(0, slash));
        t.token = std::string(rest.substr(slash + 1));
        return method == "POST" ? Route::DeleteDo : Route::DeleteConfirm;
    }
    return Route::NotFound;
}

} // namespace

RequestTarget resolveTarget(std::string_view method, std::string_view target)
{
    RequestTarget t;
    // Without '?', q is npos, so the whole target is the path and the query stays empty;
    // "/faq?x=1" gives path "/faq" and query "x=1".
    const std::size_t q = target.find('?');
    t.path = std::string(target.substr(0, q));
    t.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
    t.route = routeOfPath(t.path, method, t);
    // A NotFound target leaves with no id or token, so nothing downstream can act on them.
    if (t.route == Route::NotFound) {
        t.id.clear();
        t.token.clear();
        return t;
    }
    for (const MethodRule &rule : kMethods) {
        if (rule.route == t.route) {
            t.methodAllowed = listed(rule.methods, method);
            t.allow = allowHeader(rule.methods);
        }
    }
    return t;
}

// On the /d/ routes only the id is kept: "/d/ID/TOKEN" is logged as "/d/ID/(token)".
std::string loggablePath(const RequestTarget &t)
{
    if (!t.token.empty())
        return "/d/" + t.id + "/(token)";
    // An upload's id is all it takes to go on with it (without keys): the
    // log names it by the start of its hash, as the list does.
    if (t.route == Route::ResumableState || t.route == Route::ResumablePatch)
        return "/files/(" + resumableIdHash(t.id).substr(0, 12) + ")";
    // Anything we could not read is cut short: a log line is not a place
    // for whatever a client sends.
    std::string p = t.path.size() > 200 ? t.path.substr(0, 200) + "..." : t.path;
    // Control bytes below 0x20 and DEL become '?', so a path cannot split a log line. A 300-byte
    // path is cut to its first 200 bytes plus "...".
    for (char &c : p) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return p;
}

} // namespace server
