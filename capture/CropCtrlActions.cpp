// The ways out of a finished recording: save it, upload it, upload and share
// it, or close. Each ends by closing the overlay, which emits closed().
#include "CropCtrl.h"

#include "RecordRect.h"
#include "ShareTarget.h"
#include "VideosFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

QString CropCtrl::askSaveFileName(const QString &caption, const QString &defaultName)
{
    return QFileDialog::getSaveFileName(this, caption, defaultName);
}

void CropCtrl::closeFinished()
{
    recordingFlow.handle(RecordingFlow::Event::Close);
    state = CropIdle;
    recordFrame.hide();
    finishedPanel->hide();
    socialPanel->hide();
    close();
}

bool CropCtrl::copyRecordingTo(const QString &fileName) const
{
    QFile source(tempFilePath);
    if (tempFilePath.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the chosen name and renamed over it only when complete:
    // a file the user agreed to replace is never left half written.
    QSaveFile target(fileName);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

// The upload reads the recording while the overlay may already record the
// next one into the recording's usual name; the file moves out of the way
// first, within the same private folder, so nothing is copied.
QString CropCtrl::handOverRecording() const
{
    if (tempFilePath.isEmpty() || !QFileInfo(tempFilePath).isFile())
        return QString();
    const QFileInfo recording(tempFilePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            recording.dir().filePath(QStringLiteral("upload-%1-%2.%3").arg(stamp).arg(attempt).arg(recording.suffix()));
        // rename(2) would replace a file of that name; QFile::rename refuses.
        if (QFile::rename(tempFilePath, name))
            return name;
        if (!QFileInfo::exists(name))
            return QString();
    }
    return QString();
}

void CropCtrl::save()
{
    setCursor(Qt::ArrowCursor);
    const QString defaultName = VideosFolder::forSaving() + QLatin1Char('/')
        + QStringLiteral("record-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("hh.mm.ss[dd.MM.yyyy]")))
        + QLatin1Char('.') + videoExtension;
    const QString fileName = askSaveFileName(tr("Save"), defaultName);
    if (fileName.isEmpty())
        return;

    if (!copyRecordingTo(fileName)) {
        // The recording and the finished panels stay: the user can save
        // elsewhere or upload it instead.
        QMessageBox::critical(this, tr("Error"), QStringLiteral("%1: \"%2\"").arg(tr("Can not save file"), fileName),
                              QMessageBox::Ok);
        return;
    }
    // Saved over the recording's own path: that file is now the user's copy.
    const QString saved = QFileInfo(fileName).canonicalFilePath();
    if (saved.isEmpty() || saved != QFileInfo(tempFilePath).canonicalFilePath())
        QFile::remove(tempFilePath);
    closeFinished();
}

void CropCtrl::upload()
{
    setCursor(Qt::ArrowCursor);
    const QString recording = handOverRecording();
    if (recording.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Upload error"), QStringLiteral("Can not open file"),
                              QMessageBox::Ok);
        return;
    }
    emit uploadRecording(recording);
    closeFinished();
}

void CropCtrl::share()
{
    setCursor(Qt::ArrowCursor);
    // Only the three social buttons have a target.
    const std::optional<ShareTarget> target = shareTargetOf(sender());
    if (!target)
        return;
    const QString recording = handOverRecording();
    if (recording.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Share error"), QStringLiteral("Can not open file"),
                              QMessageBox::Ok);
        return;
    }
    emit uploadRecordingAndShare(recording, int(*target));
    closeFinished();
}

void CropCtrl::closeRecordFinishedPanel() { closeFinished(); }
