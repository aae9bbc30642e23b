#include "ErrorSlot.h"

ErrorSlot::ErrorSlot(QObject *owner, std::function<void(int)> announce)
    : m_owner(owner)
    , m_announce(std::move(announce))
{
}

void ErrorSlot::report(int code, const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_code = code;
    m_text = text;
    // Posted under the lock: detach() cannot complete, nor the owner go,
    // between the check and the post. A post that is still queued when the
    // owner goes is dropped by Qt with it.
    if (m_owner) {
        const std::function<void(int)> announce = m_announce;
        QMetaObject::invokeMethod(
            m_owner, [announce, code] { announce(code); }, Qt::QueuedConnection);
    }
}

void ErrorSlot::clear()
{
    QMutexLocker lock(&m_mutex);
    m_code = 0;
    m_text.clear();
}

int ErrorSlot::code() const
{
    QMutexLocker lock(&m_mutex);
    return m_code;
}

QString ErrorSlot::text() const
{
    QMutexLocker lock(&m_mutex);
    return m_text;
}

void ErrorSlot::detach()
{
    QMutexLocker lock(&m_mutex);
    m_owner = nullptr;
}
