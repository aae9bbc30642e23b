/*
 * Builds the service's HTML pages as plain strings from one table of texts per language, chosen by
 * texts(). Each page starts with head(), which sets the language code, title, shared stylesheet
 * and any extra head tags. The body is then added in order. Text from the tables and values from
 * the VideoView go through htmlEscape before they enter markup. The stylesheet and copy-button
 * script are fixed strings that the pages load from /static, because pagePolicy() allows scripts
 * and styles only from the site itself. The functions share no mutable state.
 */
#include "Pages.h"

#include "TextUtil.h"

#include <cstdio>
#include <ctime>

namespace server {

namespace {

// One language's strings, all fields filled in each table. faqLimitsA and faqKeptDays hold %1/%2
// markers that faqPage fills in. decimalMark is the character that formatBytes puts in place of
// the '.' that snprintf writes.
struct Texts {
    const char *code;
    const char *title;
    const char *size;
    const char *length;
    const char *uploaded;
    const char *fileSize;
    const char *copyLink;
    const char *copied;
    const char *share;
    const char *email;
    const char *download;
    const char *faq;
    const char *noVideoSupport;
    const char *deleteTitle;
    const char *deleteQuestion;
    const char *deleteButton;
    const char *deletedTitle;
    const char *deletedText;
    const char *faqTitle;
    const char *faqStoredQ;
    const char *faqStoredA;
    const char *faqLimitsQ;
    const char *faqLimitsA; // %1 megabytes, %2 uploads at once
    const char *faqKeptForever;
    const char *faqKeptDays; // %1 days
    const char *faqDeleteQ;
    const char *faqDeleteA;
    const char *decimalMark;
};

// The order of these initializers must follow the field order of Texts, since aggregate
// initialization is positional; a skipped line shifts every later string into the wrong field.
const Texts kEnglish = {
    "en",
    "Video",
    "Picture size",
    "Length",
    "Uploaded",
    "File size",
    "Copy link",
    "Copied",
    "Share:",
    "E-mail",
    "Download",
    "Questions and answers",
    "Your browser cannot play this video here; use the download link.",
    "Delete this video?",
    "The video and its preview picture will be removed for good. The link will stop working.",
    "Delete",
    "Video deleted",
    "The video and its preview picture have been removed.",
    "Questions and answers",
    "What is stored?",
    "The video file you upload, its picture size, length and upload time, a preview picture made from its "
    "first frame, and a fingerprint of its private deletion link. No account, name or address of yours is kept.",
    "What are the limits?",
    "Videos up to %1 MiB, as MP4 files with H.264 video. At most %2 uploads at once from one address.",
    "Videos are kept until they are deleted.",
    "Videos are removed %1 days after their upload.",
    "How do I delete a video?",
    "Every upload comes with a private deletion link (in the reply's X-Delete-Url header). Open it and confirm: "
    "the video and its preview are removed at once. Whoever has that link can delete the video, so keep it to "
    "yourself.",
    ".",
};

const Texts kSpanish = {
    "es",
    "Vídeo",
    "Tamaño de imagen",
    "Duración",
    "Subido",
    "Tamaño del archivo",
    "Copiar enlace",
    "Copiado",
    "Compartir:",
    "Correo",
    "Descargar",
    "Preguntas y respuestas",
    "Tu navegador no puede reproducir este vídeo aquí; usa el enlace de descarga.",
    "¿Eliminar este vídeo?",
    "El vídeo y su imagen de vista previa se eliminarán para siempre. El enlace dejará de funcionar.",
    "Eliminar",
    "Vídeo eliminado",
    "El vídeo y su imagen de vista previa se han eliminado.",
    "Preguntas y respuestas",
    "¿Qué se guarda?",
    "El archivo de vídeo que subes, su tamaño de imagen, duración y hora de subida, una imagen de vista previa "
    "hecha con su primer fotograma y una huella de su enlace privado de eliminación. No se guarda ninguna "
    "cuenta, nombre ni dirección tuya.",
    "¿Qué límites hay?",
    "Vídeos de hasta %1 MiB, en archivos MP4 con vídeo H.264. Como máximo %2 subidas a la vez desde una "
    "misma dirección.",
    "Los vídeos se guardan hasta que se eliminan.",
    "Los vídeos se eliminan %1 días después de subirlos.",
    "¿Cómo elimino un vídeo?",
    "Cada subida trae un enlace privado de eliminación (en la cabecera X-Delete-Url de la respuesta). Ábrelo y "
    "confirma: el vídeo y su vista previa se eliminan al momento. Quien tenga ese enlace puede eliminar el "
    "vídeo, así que no lo compartas.",
    ",",
};

const Texts kPortuguese = {
    "pt",
    "Vídeo",
    "Tamanho da imagem",
    "Duração",
    "Enviado em",
    "Tamanho do arquivo",
    "Copiar link",
    "Copiado",
    "Compartilhar:",
    "E-mail",
    "Baixar",
    "Perguntas e respostas",
    "Seu navegador não consegue reproduzir este vídeo aqui; use o link para baixar.",
    "Excluir este vídeo?",
    "O vídeo e a imagem de prévia serão removidos para sempre. O link deixará de funcionar.",
    "Excluir",
    "Vídeo excluído",
    "O vídeo e a imagem de prévia foram removidos.",
    "Perguntas e respostas",
    "O que é guardado?",
    "O arquivo de vídeo enviado, o tamanho da imagem, a duração e a hora do envio, uma imagem de prévia feita "
    "com o primeiro quadro e uma impressão digital do link privado de exclusão. Nenhuma conta, nome ou "
    "endereço seu é guardado.",
    "Quais são os limites?",
    "Vídeos de até %1 MiB, em arquivos MP4 com vídeo H.264. No máximo %2 envios ao mesmo tempo de um mesmo "
    "endereço.",
    "Os vídeos ficam guardados até serem excluídos.",
    "Os vídeos são removidos %1 dias após o envio.",
    "Como excluo um vídeo?",
    "Cada envio vem com um link privado de exclusão (no cabeçalho X-Delete-Url da resposta). Abra-o e confirme: "
    "o vídeo e a prévia são removidos na hora. Quem tiver esse link pode excluir o vídeo, então não o "
    "compartilhe.",
    ",",
};

// Maps a Lang to its table. Lang::En breaks out to the shared return, so English is also the
// result for any value the switch does not name.
const Texts &texts(Lang lang)
{
    switch (lang) {
    case Lang::Es:
        return kSpanish;
    case Lang::Pt:
        return kPortuguese;
    case Lang::En:
        break;
    }
    return kEnglish;
}

// Replaces only the first occurrence of the marker; if the marker is absent, the text is returned
// unchanged. For example, replaceArg("up to %1 MiB", "%1", "500") gives "up to 500 MiB".
std::string replaceArg(std::string text, std::string_view marker, const std::string &value)
{
    const std::size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

// Only the content value is escaped; attr and name are placed as given, and every caller here
// passes fixed literals for them.
std::string meta(const char *attr, const char *name, const std::string &content)
{
    return std::string("<meta ") + attr + "=\"" + name + "\" content=\"" + htmlEscape(content) + "\">\n";
}

std::string head(Lang lang, const std::string &title, const std::string &extra)
{
    return std::string("<!DOCTYPE html>\n<html lang=\"") + texts(lang).code + "\">\n<head>\n"
        + "<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        + "<title>" + htmlEscape(title) + "</title>\n<link rel=\"stylesheet\" href=\"/static/page.css\">\n" + extra
        + "</head>\n";
}

// Links to the same path in each language through a lang query parameter. The path is inserted as
// given, so callers pass "/faq" or "/v/" followed by the id.
std::string langLinks(const std::string &path)
{
    return "<p class=\"langs\"><a href=\"" + path + "?lang=en\" hreflang=\"en\">English</a> · <a href=\"" + path
        + "?lang=es\" hreflang=\"es\">Español</a> · <a href=\"" + path
        + "?lang=pt\" hreflang=\"pt\">Português</a></p>\n";
}

// Formats as "YYYY-MM-DD HH:MM UTC" in UTC through gmtime_r, so the shown time does not depend on
// the server's time zone. The 32-byte buffer is room enough for that form with four-digit years.
std::string utcDate(std::int64_t unixSeconds)
{
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// Open Graph and Twitter card tags that let other sites show a preview and player for the video
// page. The Twitter player points at the /e/ embed page, and the stream at the .mp4 file.
std::string videoHeadTags(const VideoView &v, const Texts &t)
{
    const std::string page = v.publicUrl + "/v/" + v.id;
    const std::string mp4 = page + ".mp4";
    const std::string w = std::to_string(v.width), h = std::to_string(v.height);
    std::string tags = meta("property", "og:type", "video.other") + meta("property", "og:title", t.title)
        + meta("property", "og:url", page) + meta("property", "og:video", mp4) + meta("property", "og:video:url", mp4);
    // rfind with position 0 only matches at the start, so this is a prefix test. secure_url is
    // added only when the public address is https.
    if (v.publicUrl.rfind("https://", 0) == 0)
        tags += meta("property", "og:video:secure_url", mp4);
    tags += meta("property", "og:video:type", "video/mp4") + meta("property", "og:video:width", w)
        + meta("property", "og:video:height", h);
    // The preview image tags appear only when a poster exists, so shared links never point at a
    // missing .jpg.
    if (v.hasPoster)
        tags += meta("property", "og:image", page + ".jpg");
    tags += meta("name", "twitter:card", "player") + meta("name", "twitter:title", t.title)
        + meta("name", "twitter:player", v.publicUrl + "/e/" + v.id) + meta("name", "twitter:player:width", w)
        + meta("name", "twitter:player:height", h) + meta("name", "twitter:player:stream", mp4)
        + meta("name", "twitter:player:stream:content_type", "video/mp4");
    if (v.hasPoster)
        tags += meta("name", "twitter:image", page + ".jpg");
    return tags;
}

// width and height come from the stored video size, so the browser can reserve the box before the
// metadata loads. The fallback text shows only where the video element is not supported.
std::string videoElement(const VideoView &v, const char *fallback)
{
    std::string el = "<video controls playsinline preload=\"metadata\" width=\"" + std::to_string(v.width)
        + "\" height=\"" + std::to_string(v.height) + "\"";
    if (v.hasPoster)
        el += " poster=\"/v/" + v.id + ".jpg\"";
    return el + ">\n<source src=\"/v/" + v.id + ".mp4\" type=\"video/mp4\">\n" + htmlEscape(fallback) + "\n</video>\n";
}

// The page link is percent-encoded once as a query value. Each full href is then HTML-escaped for
// the attribute, which turns the & in the mailto link into &amp;. Links open in a new tab with
// noopener noreferrer.
std::string shareLinks(const std::string &link, const Texts &t)
{
    const std::string enc = percentEncode(link);
    const auto a = [](const std::string &href, const char *label) {
        return "<a href=\"" + htmlEscape(href) + "\" rel=\"noopener noreferrer\" target=\"_blank\">" + htmlEscape(label)
            + "</a>";
    };
    return std::string("<p class=\"share\">") + htmlEscape(t.share) + " "
        + a("https://www.facebook.com/sharer/sharer.php?u=" + enc, "Facebook") + " "
        + a("https://x.com/intent/tweet?url=" + enc, "X") + " "
        + a("https://www.reddit.com/submit?url=" + enc, "Reddit") + " "
        + a("mailto:?subject=" + percentEncode(t.title) + "&body=" + enc, t.email) + "</p>\n";
}

} // namespace

// Exact, case-sensitive match; "ES", "es-MX" or an empty code all give English.
Lang langFromCode(std::string_view code)
{
    if (code == "es")
        return Lang::Es;
    if (code == "pt")
        return Lang::Pt;
    return Lang::En;
}

const char *langCode(Lang lang) { return texts(lang).code; }

// Rounds to the nearest second, with negative input treated as zero. The hours field appears only
// from one hour up. For example, 65,499 ms gives 65 s, "1:05", and 3,723,000 ms gives "1:02:03".
std::string formatDuration(std::int64_t ms)
{
    const std::int64_t s = ms < 0 ? 0 : (ms + 500) / 1000;
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                      (long long)(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", (long long)(s / 60), (long long)(s % 60));
    return buf;
}

// Below one million bytes the size is rounded up to whole kilobytes, so 1 byte shows as "1 kB" and
// 0 as "0 kB". From there on it shows one decimal of megabytes (10^6 bytes, not MiB). For example,
// 12,500,000 bytes prints "12.5 MB", which becomes "12,5 MB" in Spanish or Portuguese.
std::string formatBytes(std::uint64_t bytes, Lang lang)
{
    const double mb = double(bytes) / 1e6;
    char buf[32];
    if (bytes < 1000 * 1000)
        std::snprintf(buf, sizeof buf, "%llu kB", (unsigned long long)((bytes + 999) / 1000));
    else
        std::snprintf(buf, sizeof buf, "%.1f MB", mb);
    std::string out = buf;
    // Only the megabyte form contains a dot, so the kB branch is never altered.
    const std::size_t dot = out.find('.');
    if (dot != std::string::npos)
        out.replace(dot, 1, texts(lang).decimalMark);
    return out;
}

// The page link is absolute (publicUrl plus /v/id) because it is shown for copying and sharing.
// The video, poster and download sources use site-relative paths.
std::string videoPage(const VideoView &v, Lang lang)
{
    const Texts &t = texts(lang);
    const std::string link = v.publicUrl + "/v/" + v.id;
    std::string html = head(lang, t.title, videoHeadTags(v, t));
    html += "<body>\n<main>\n" + videoElement(v, t.noVideoSupport);
    html += "<dl>\n<dt>" + htmlEscape(t.size) + "</dt><dd>" + std::to_string(v.width) + " × " + std::to_string(v.height)
        + "</dd>\n<dt>" + htmlEscape(t.length) + "</dt><dd>" + formatDuration(v.durationMs) + "</dd>\n<dt>"
        + htmlEscape(t.uploaded) + "</dt><dd>" + utcDate(v.createdUnix) + "</dd>\n<dt>" + htmlEscape(t.fileSize)
        + "</dt><dd>" + formatBytes(v.bytes, lang) + "</dd>\n</dl>\n";
    // The #copy and #link ids and the data-copied attribute are what script() looks up. Renaming
    // them here without changing the script silently disables the copy button.
    html += "<p class=\"link\"><input id=\"link\" readonly value=\"" + htmlEscape(link)
        + "\" aria-label=\"link\"> <button id=\"copy\" type=\"button\" data-copied=\"" + htmlEscape(t.copied) + "\">"
        + htmlEscape(t.copyLink) + "</button> <a href=\"/v/" + v.id + ".mp4\" download>" + htmlEscape(t.download)
        + "</a></p>\n";
    html += shareLinks(link, t);
    html += "<footer>\n" + langLinks("/v/" + v.id) + "<p><a href=\"/faq?lang=" + t.code + "\">" + htmlEscape(t.faq)
        + "</a></p>\n</footer>\n</main>\n<script src=\"/static/page.js\"></script>\n</body>\n</html>\n";
    return html;
}

// Always English, with no language links or footer: only the player. The embed body class makes
// the video fill the frame.
std::string embedPage(const VideoView &v)
{
    return head(Lang::En, kEnglish.title, "") + "<body class=\"embed\">\n" + videoElement(v, kEnglish.noVideoSupport)
        + "</body>\n</html>\n";
}

// The limits text gets the upload size in place of %1, then the per-client upload count in place
// of %2. For example, with 500 and 3 the English text reads "Videos up to 500 MiB ... At most 3
// uploads at once". The retention sentence uses the days text only when expireDays is above zero;
// otherwise it uses the "kept forever" text.
std::string faqPage(const ServiceLimits &limits, Lang lang)
{
    const Texts &t = texts(lang);
    std::string limitsText = replaceArg(t.faqLimitsA, "%1", std::to_string(limits.maxUploadMb));
    limitsText = replaceArg(limitsText, "%2", std::to_string(limits.maxUploadsPerClient));
    const std::string kept = limits.expireDays > 0 ? replaceArg(t.faqKeptDays, "%1", std::to_string(limits.expireDays))
                                                   : std::string(t.faqKeptForever);
    std::string html = head(lang, t.faqTitle, "");
    html += "<body>\n<main>\n<h1>" + htmlEscape(t.faqTitle) + "</h1>\n";
    html += "<h2>" + htmlEscape(t.faqStoredQ) + "</h2>\n<p>" + htmlEscape(t.faqStoredA) + "</p>\n";
    html +=
        "<h2>" + htmlEscape(t.faqLimitsQ) + "</h2>\n<p>" + htmlEscape(limitsText) + " " + htmlEscape(kept) + "</p>\n";
    html += "<h2>" + htmlEscape(t.faqDeleteQ) + "</h2>\n<p>" + htmlEscape(t.faqDeleteA) + "</p>\n";
    html += "<footer>\n" + langLinks("/faq") + "</footer>\n</main>\n</body>\n</html>\n";
    return html;
}

// The robots noindex tag keeps pages with a deletion token out of search engines. The form posts
// back to /d/id/token with the same language, so the result page matches it. The token is escaped
// because it comes from the request path.
std::string deleteConfirmPage(const VideoView &v, std::string_view token, Lang lang)
{
    const Texts &t = texts(lang);
    std::string html = head(lang, t.deleteTitle, "<meta name=\"robots\" content=\"noindex\">\n");
    html += "<body>\n<main>\n<h1>" + htmlEscape(t.deleteTitle) + "</h1>\n";
    if (v.hasPoster)
        html += "<img src=\"/v/" + v.id + ".jpg\" alt=\"\" class=\"preview\">\n";
    html += "<p>" + htmlEscape(t.deleteQuestion) + "</p>\n";
    html += "<form method=\"post\" action=\"/d/" + v.id + "/" + htmlEscape(token) + "?lang=" + t.code
        + "\"><button type=\"submit\">" + htmlEscape(t.deleteButton) + "</button></form>\n";
    html += "</main>\n</body>\n</html>\n";
    return html;
}

std::string deletedPage(Lang lang)
{
    const Texts &t = texts(lang);
    return head(lang, t.deletedTitle, "") + "<body>\n<main>\n<h1>" + htmlEscape(t.deletedTitle) + "</h1>\n<p>"
        + htmlEscape(t.deletedText) + "</p>\n</main>\n</body>\n</html>\n";
}

std::string pagePolicy(bool framable)
{
    // The copy button needs our own script; nothing inline, nothing foreign.
    std::string csp = "default-src 'none'; media-src 'self'; img-src 'self'; style-src 'self'; "
                      "script-src 'self'; form-action 'self'; base-uri 'none'";
    // Only a framable page omits frame-ancestors 'none'. embedPage is the page built to be framed
    // by other sites.
    csp += framable ? "" : "; frame-ancestors 'none'";
    return csp;
}

// Built once on first call and returned by reference. C++ runs the initialization of a
// function-local static only once, even with concurrent callers.
const std::string &stylesheet()
{
    static const std::string css = R"(body{margin:0;font-family:system-ui,sans-serif;background:#111;color:#eee}
main{max-width:960px;margin:0 auto;padding:16px}
video{display:block;max-width:100%;height:auto;background:#000}
a{color:#8cf}
dl{display:grid;grid-template-columns:max-content 1fr;gap:4px 16px}
dt{color:#aaa}
dd{margin:0}
input#link{width:60%;min-width:12em;padding:6px;background:#222;color:#eee;border:1px solid #444}
button{padding:6px 12px;cursor:pointer}
.share a{margin-right:12px}
.langs{color:#888}
.preview{max-width:320px;height:auto}
body.embed{background:#000}
body.embed video{width:100vw;height:100vh;max-width:none;object-fit:contain}
)";
    return css;
}

// Tries the asynchronous clipboard API only in a secure context. Otherwise, or if that write is
// refused, it selects the field and uses execCommand('copy'). Either way the button label becomes
// the data-copied text. The early return leaves pages without both elements untouched.
const std::string &script()
{
    static const std::string js = R"((function () {
  var button = document.getElementById('copy');
  var field = document.getElementById('link');
  if (!button || !field) return;
  function done() { button.textContent = button.getAttribute('data-copied'); }
  button.addEventListener('click', function () {
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(field.value).then(done, function () {
        field.select(); document.execCommand('copy'); done();
      });
    } else {
      field.select(); document.execCommand('copy'); done();
    }
  });
})();
)";
    return js;
}

} // namespace server
