#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A TCP relay on 127.0.0.1 between a client and a service that breaks one
// connection on purpose, once: after a number of bytes from the client (a
// connection lost in the middle of a request), or at the first answer from
// the service that contains a marker (an answer lost on its way back).
// Every other byte goes through unchanged. Lives on the test's thread;
// needs its event loop running.
class CuttingRelay : public QObject
{
    Q_OBJECT

public:
    explicit CuttingRelay(quint16 servicePort, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const;
    // Cuts the connection that carries client byte number `bytes` (counted
    // over all connections), after passing the bytes before it on.
    void cutRequestAfter(qint64 bytes) { m_cutAfter = bytes; }
    // Cuts the connection whose answer contains `marker`, passing none of
    // that piece of the answer on.
    void cutAnswerContaining(const QByteArray &marker) { m_marker = marker; }
    // Instead of cutting: the connection that carries client byte number
    // `bytes` goes silent both ways and stays open, as one that died
    // without a reset does; neither side hears of the other closing.
    void stallRequestAfter(qint64 bytes)
    {
        m_cutAfter = bytes;
        m_stallInstead = true;
    }
    bool hasCut() const { return m_cut; }
    // When the cut was made, on QElapsedTimer's monotonic clock
    // (msecsSinceReference); -1 before.
    qint64 cutAtMs() const { return m_cutAtMs; }

private:
    void accept();
    void relayRequest(QTcpSocket *client, QTcpSocket *service);
    void relayAnswer(QTcpSocket *service, QTcpSocket *client);
    void cut(QTcpSocket *client, QTcpSocket *service);
    void stall(QTcpSocket *client, QTcpSocket *service);

    QTcpServer m_server;
    quint16 m_servicePort = 0;
    qint64 m_cutAfter = -1;
    QByteArray m_marker;
    qint64 m_requestBytes = 0;
    bool m_cut = false;
    bool m_stallInstead = false;
    QTcpSocket *m_stalledClient = nullptr;
    qint64 m_cutAtMs = -1;
};
