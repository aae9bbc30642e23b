#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

// The last error of one of the engine's objects (the encoder, a grabber),
// shared with the recording threads that report into it. Those threads may
// outlive the object: once it has detached (first thing in its destructor)
// a report is still kept but announced to nobody, so no thread ever reaches
// into an object that is gone.
class ErrorSlot
{
public:
    // `announce` runs on `owner`'s thread, queued even when the report comes
    // from that thread, so a start() has returned before its error arrives.
    ErrorSlot(QObject *owner, std::function<void(int code)> announce);
    ErrorSlot(const ErrorSlot &) = delete;
    ErrorSlot &operator=(const ErrorSlot &) = delete;

    // Thread-safe.
    void report(int code, const QString &text);
    void clear();
    int code() const;
    QString text() const;
    void detach();

private:
    mutable QMutex m_mutex;
    QObject *m_owner;
    std::function<void(int)> m_announce;
    int m_code = 0;
    QString m_text;
};
