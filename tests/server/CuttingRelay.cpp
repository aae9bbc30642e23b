#include "CuttingRelay.h"

#include <QElapsedTimer>
#include <QTcpSocket>

CuttingRelay::CuttingRelay(quint16 servicePort, QObject *parent)
    : QObject(parent)
    , m_servicePort(servicePort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CuttingRelay::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString CuttingRelay::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

// The client's bytes wait in its socket until the service's connection is
// up; each side's close closes the other.
void CuttingRelay::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        auto *service = new QTcpSocket(this);
        // Each side is the context of the lambdas that write to it, so
        // nothing is written to a socket that is gone.
        connect(service, &QTcpSocket::connected, client, [this, client, service] { relayRequest(client, service); });
        connect(client, &QTcpSocket::readyRead, service, [this, client, service] {
            if (service->state() == QAbstractSocket::ConnectedState)
                relayRequest(client, service);
        });
        connect(service, &QTcpSocket::readyRead, client, [this, client, service] { relayAnswer(service, client); });
        connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
        connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(service, &QTcpSocket::disconnected, service, &QObject::deleteLater);
        service->connectToHost(QHostAddress::LocalHost, m_servicePort);
    }
}

void CuttingRelay::relayRequest(QTcpSocket *client, QTcpSocket *service)
{
    // Left unread, so the client's sending stops where the socket buffers
    // are full.
    if (client == m_stalledClient)
        return;
    QByteArray bytes = client->readAll();
    const bool cutHere = !m_cut && m_cutAfter >= 0 && m_requestBytes + bytes.size() > m_cutAfter;
    if (cutHere)
        bytes.truncate(m_cutAfter - m_requestBytes);
    m_requestBytes += bytes.size();
    service->write(bytes);
    if (cutHere) {
        service->flush();
        if (m_stallInstead)
            stall(client, service);
        else
            cut(client, service);
    }
}

void CuttingRelay::relayAnswer(QTcpSocket *service, QTcpSocket *client)
{
    const QByteArray bytes = service->readAll();
    if (!m_cut && !m_marker.isEmpty() && bytes.contains(m_marker)) {
        cut(client, service);
        return;
    }
    client->write(bytes);
}

// The client sees its connection reset; the service sees it end where the
// bytes passed on end.
void CuttingRelay::cut(QTcpSocket *client, QTcpSocket *service)
{
    m_cut = true;
    QElapsedTimer clock;
    clock.start();
    m_cutAtMs = clock.msecsSinceReference();
    client->abort();
    service->disconnectFromHost();
}

void CuttingRelay::stall(QTcpSocket *client, QTcpSocket *service)
{
    m_cut = true;
    QElapsedTimer clock;
    clock.start();
    m_cutAtMs = clock.msecsSinceReference();
    m_stalledClient = client;
    // Small, so the client's unread bytes back up into its own socket.
    client->setReadBufferSize(64 * 1024);
    disconnect(service, nullptr, client, nullptr);
    disconnect(client, nullptr, service, nullptr);
    connect(client, &QTcpSocket::disconnected, this, [this, client, service] {
        m_stalledClient = nullptr;
        service->abort();
        client->deleteLater();
    });
    connect(client, &QObject::destroyed, service, &QObject::deleteLater);
}
