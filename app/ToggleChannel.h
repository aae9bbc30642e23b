#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Hands "start or stop a recording" from `vidlark --toggle` to the Vidlark
// already running for the same user. On Wayland no program may grab a key
// for itself; the user binds a key to `vidlark --toggle` in the desktop's own
// shortcut settings instead. A plain second start hands over "show yourself"
// the same way before it gives up. The socket lives in the user's private
// runtime folder, so only the user's own programs reach it.
class ToggleChannel : public QObject
{
    Q_OBJECT
public:
    // TogglePause: `vidlark --toggle-pause` pauses or resumes the recording.
    enum Request { Toggle, Show, TogglePause };

    explicit ToggleChannel(QObject *parent = nullptr);
    ~ToggleChannel() override;

    // The running instance: listens for toggles. False, with the reason,
    // when the socket cannot be made.
    bool listen(QString *error);

    // The `--toggle` side: tells the running instance. False, with the
    // reason, when none listens.
    static bool send(QString *error);
    // The same for any request.
    static bool send(Request request, QString *error);

    static QString socketPath();

signals:
    void toggleRequested();
    void showRequested();
    void pauseToggleRequested();

private:
    void onConnection();

    QLocalServer *m_server = nullptr;
};
