#include "AbstractGrabber.h"

#include "Recorder.h"

AbstractGrabber::AbstractGrabber(QObject *parent)
    : QObject(parent)
{
}

AbstractGrabber::~AbstractGrabber()
{
    // A recording still using this grabber ends here, and its file is
    // finished, before the grabber's members go.
    if (m_activeRecorder)
        m_activeRecorder->finishNow();
}

AbstractGrabber::Error AbstractGrabber::lastError() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_error;
}

QString AbstractGrabber::errorString() const
{
    QMutexLocker lock(&m_errorMutex);
    return m_errorString;
}

void AbstractGrabber::reportError(Error code, const QString &text)
{
    {
        QMutexLocker lock(&m_errorMutex);
        m_error = code;
        m_errorString = text;
    }
    // Queued even on the owner's thread, so start() has returned before any
    // error arrives; dropped by Qt if the grabber is deleted meanwhile.
    QMetaObject::invokeMethod(
        this, [this, code] { emit error(code); }, Qt::QueuedConnection);
}

void AbstractGrabber::clearError()
{
    QMutexLocker lock(&m_errorMutex);
    m_error = NoError;
    m_errorString.clear();
}
