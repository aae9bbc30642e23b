/*
 * Judges a typed service address in stages. Blanks come first, then the text is split into scheme,
 * host, port and path by plain string search, and the pieces are refused by rule. Only then is the
 * host handed to QUrl in strict mode. An accepted address is rebuilt through QUrl, so the stored
 * form is the one judge returns, not the one typed.
 */
#include "ServiceAddressRule.h"

#include <QRegularExpression>
#include <QUrl>

namespace ServiceAddressRule {

namespace {
// The parts of a typed address before any of them is judged.
struct Pieces {
    QString scheme;
    QString host;
    QString port; // empty when none was typed
    bool portMark = false; // a ':' after the host, even with nothing behind it
    bool userInfo = false; // "user@" or "user:password@" before the host
    QString path;
};

bool isLoopback(const QString& host)
{
    // The text must be 127 followed by exactly three dotted groups of one to three digits.
    static const QRegularExpression ipv4Loopback(QStringLiteral("^127(\\.\\d{1,3}){3}$"));
    return host == QLatin1String("localhost") || host == QLatin1String("::1") || ipv4Loopback.match(host).hasMatch();
}

// Splits "scheme://host:port/path"; the scheme is left empty when none was typed.
Pieces split(const QString& address)
{
    Pieces p;
    QString rest = address;
    const int schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        p.scheme = rest.left(schemeEnd).toLower();
        rest = rest.mid(schemeEnd + 3);
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    p.path = slash < 0 ? QString() : rest.mid(slash);
    // '@' is looked for in the authority only, so an '@' inside the path is not taken for user
    // info.
    p.userInfo = authority.contains(QLatin1Char('@'));
    while (p.path.endsWith(QLatin1Char('/')))
        p.path.chop(1);
    // "[::1]:8470": the port follows the closing bracket.
    const int bracket = authority.lastIndexOf(QLatin1Char(']'));
    const int colon = authority.lastIndexOf(QLatin1Char(':'));
    const bool bracketed = authority.startsWith(QLatin1Char('['));
    // More than one ':' outside brackets marks a bare IPv6 host, whose colons are not a port.
    // "::1" keeps all its colons in the host. "[::1]:8080" has ']' at 4 and the last ':' at 5, so
    // the port is "8080".
    if (colon > bracket && (bracketed || authority.count(QLatin1Char(':')) == 1)) {
        p.portMark = true;
        p.port = authority.mid(colon + 1);
        authority = authority.left(colon);
    }
    // The brackets go so QUrl::setHost receives the bare IPv6 address.
    if (bracketed && authority.endsWith(QLatin1Char(']')))
        authority = authority.mid(1, authority.size() - 2);
    p.host = authority;
    return p;
}

bool validPort(const QString& port)
{
    // The digit pattern keeps signs and overlong numbers from toInt. "0" and "99999" pass the
    // pattern and then fail the range.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    if (!digits.match(port).hasMatch())
        return false;
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

Refusal refusalOf(const QString& address, const Pieces& p)
{
    if (!p.scheme.isEmpty() && p.scheme != QLatin1String("http") && p.scheme != QLatin1String("https"))
        return Refusal::BadScheme;
    // The whole address is searched, so a '?' or '#' anywhere is refused, not only in the path.
    if (address.contains(QLatin1Char('?')) || address.contains(QLatin1Char('#')))
        return Refusal::QueryOrFragment;
    if (p.userInfo)
        return Refusal::UserInfo;
    if (p.host.isEmpty())
        return Refusal::NoHost;
    if (p.portMark && !validPort(p.port))
        return Refusal::BadPort;
    return Refusal::None;
}
} // namespace

Verdict judge(const QString& typed)
{
    const QString address = typed.trimmed();
    if (address.isEmpty())
        return {Refusal::Empty, QString()};
    // \s matches any whitespace, so a tab inside counts as well; the trim already removed blanks
    // at the ends.
    if (address.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {Refusal::Spaces, QString()};
    Pieces p = split(address);
    if (const Refusal refusal = refusalOf(address, p); refusal != Refusal::None)
        return {refusal, QString()};

    QUrl url;
    // In strict mode QUrl refuses characters no host has, which leaves the host empty or the URL
    // invalid.
    url.setHost(p.host, QUrl::StrictMode);
    const QString host = url.host();
    if (host.isEmpty() || !url.isValid())
        return {Refusal::BadHost, QString()};
    if (p.scheme.isEmpty())
        p.scheme = isLoopback(host) ? QStringLiteral("http") : QStringLiteral("https");
    url.setScheme(p.scheme);
    // validPort already held the port to 1..65535, so toInt cannot overflow here.
    if (p.portMark)
        url.setPort(p.port.toInt());
    url.setPath(p.path, QUrl::StrictMode);
    if (!url.isValid())
        return {Refusal::BadHost, QString()};
    // The encoded form is stored, which is the text later requests append their paths to.
    return {Refusal::None, url.toString(QUrl::FullyEncoded)};
}

} // namespace ServiceAddressRule
