#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: it keeps every request it
// receives, byte for byte, and answers through a handler that may also hold a
// request unanswered until the test releases it. One request per connection;
// every answer closes the connection.
//
// The uploader's question whether uploads may go in resumable pieces
// (OPTIONS on the files address) is kept apart, in `discoveries`, and
// answered by its own handler: 404 by default, as by a service that has no
// such address.
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace Loopback {

struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first == name.toLower())
                return h.second;
        }
        return {};
    }
    int headerCount(const QByteArray& name) const
    {
        int n = 0;
        for (const auto& h : headers)
            n += h.first == name.toLower() ? 1 : 0;
        return n;
    }
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    QList<QPair<QByteArray, QByteArray>> headers = {};
};

class HttpServer
{
public:
    // No value: the request is held until answerHeld().
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    HttpServer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] { accept(); });
        server.listen(QHostAddress::LocalHost, 0);
    }
    bool isListening() const { return server.isListening(); }
    quint16 port() const { return server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    void setHandler(Handler h) { handler = std::move(h); }
    void setDiscoveryHandler(Handler h) { discoveryHandler = std::move(h); }

    // Requests received in full, oldest first.
    QList<HttpRequest> requests;
    QList<HttpRequest> discoveries;
    // Connections the client closed before it was answered.
    int abandonedByClient = 0;

    void answerHeld(const HttpResponse& response)
    {
        const auto held = std::exchange(heldSockets, {});
        for (const QPointer<QTcpSocket>& socket : held) {
            if (socket)
                reply(socket, response);
        }
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (!answered.contains(socket))
                    ++abandonedByClient;
                answered.removeAll(socket);
                buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
        }
        const qsizetype length = request.header("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        const bool discovery = request.method == "OPTIONS" && request.target.endsWith("/files/");
        (discovery ? discoveries : requests).append(request);
        const Handler& answerer = discovery ? discoveryHandler : handler;
        const std::optional<HttpResponse> response =
            answerer ? answerer(request) : std::optional<HttpResponse>(HttpResponse {});
        if (response)
            reply(socket, *response);
        else
            heldSockets.append(socket);
    }

    void reply(QTcpSocket* socket, const HttpResponse& response)
    {
        answered.append(socket);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& header : response.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    Handler handler;
    Handler discoveryHandler = [](const HttpRequest&) { return std::optional<HttpResponse>({404, "Not Found"}); };
    QMap<QTcpSocket*, QByteArray> buffers;
    QList<QPointer<QTcpSocket>> heldSockets;
    QList<QTcpSocket*> answered;
};

// A port on 127.0.0.1 where nothing listens: taken from the system, then
// given back.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace Loopback
