/*
 * Carries one-line requests over a local socket in the user's runtime folder. The running instance
 * calls listen(), which opens a QLocalServer and turns each word it receives into one of three
 * signals. A second process calls send(), which connects, writes one word and waits for the
 * listener to hang up. Both sides get the path from socketPath(), so an empty runtime folder stops
 * both.
 */
#include "ToggleChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// Each word ends in a newline because the listener acts only once canReadLine() sees a whole line,
// and the line it reads must match these bytes exactly, newline included.
const QByteArray toggleWord = QByteArrayLiteral("toggle\n");
const QByteArray showWord = QByteArrayLiteral("show\n");
const QByteArray pauseWord = QByteArrayLiteral("pause\n");
// A running instance answers a local connection at once; this only bounds a
// wait for one that hangs.
constexpr int sendTimeoutMs = 2000;

} // namespace

ToggleChannel::ToggleChannel(QObject *parent)
    : QObject(parent)
{
}

ToggleChannel::~ToggleChannel() = default;

QString ToggleChannel::socketPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/vidlark-toggle");
}

bool ToggleChannel::listen(QString *error)
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        *error = QStringLiteral("no private runtime folder (XDG_RUNTIME_DIR) for the toggle socket");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only one Vidlark per user runs (the instance guard): a socket left
    // there belongs to a crashed one.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &ToggleChannel::onConnection);
    return true;
}

void ToggleChannel::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A line may arrive over several readyRead calls, so an incomplete one just returns and
        // waits. An unknown word emits nothing but still ends the connection.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray word = socket->readLine(64);
            if (word == toggleWord)
                emit toggleRequested();
            else if (word == showWord)
                emit showRequested();
            else if (word == pauseWord)
                emit pauseToggleRequested();
            socket->disconnectFromServer();
        });
    }
}

bool ToggleChannel::send(QString *error) { return send(Toggle, error); }

bool ToggleChannel::send(Request request, QString *error)
{
    const QString path = socketPath();
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(sendTimeoutMs)) {
        *error = socket.errorString();
        return false;
    }
    // Any request other than Show or TogglePause sends the toggle word.
    socket.write(request == Show ? showWord : request == TogglePause ? pauseWord : toggleWord);
    if (!socket.waitForBytesWritten(sendTimeoutMs)) {
        *error = socket.errorString();
        return false;
    }
    // Wait for the instance to take it (it hangs up after reading).
    socket.waitForDisconnected(sendTimeoutMs);
    // True once the bytes are written, whether or not the listener hangs up within the timeout.
    return true;
}
