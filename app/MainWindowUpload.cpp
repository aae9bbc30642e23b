// Uploads as seen from the tray controller: starting one with the recording
// the overlay hands over, showing its progress, and judging the answer: a
// link goes to the clipboard or to a share page, and into the history.
#include "MainWindow.h"

#include "CropCtrl.h"
#include "CurrentLanguage.h"
#include "HistoryManager.h"
#include "PopupNotify.h"
#include "ProgressWidget.h"
#include "ServiceAddress.h"
#include "UploadOutcome.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

namespace {
// The form the upload service reads the video from.
const QString formFieldName = QStringLiteral("attachment");
const QString formFileName = QStringLiteral("video.mp4");
const QString formContentType = QStringLiteral("video/mp4");
const QString formBoundary = QStringLiteral("Wq9OCivza");
// The progress window's fixed size in pixels.
const QSize progressWindowSize(372, 155);
} // namespace

void MainWindow::createUploadParts()
{
    popup = std::make_unique<PopupNotify>(nullptr);
    progressWidget = std::make_unique<ProgressWidget>(nullptr);
    progressWidget->setMinimumSize(progressWindowSize);
    progressWidget->setMaximumSize(progressWindowSize);
    progressWidget->hide();

    connect(&uploader, &HttpUploader::finished, this, &MainWindow::onUploadFinished);
    connect(&uploader, &HttpUploader::error, this, &MainWindow::onUploadError);
    connect(&uploader, &HttpUploader::refused, this, &MainWindow::onUploadRefused);
    connect(&uploadKeys, &UploadKeyStore::keyRead, this, &MainWindow::onUploadKeyRead);
    connect(&uploader, &HttpUploader::progressChanged, this, &MainWindow::onUploadProgress);
    // A link copied from the history window is announced like a new one.
    connect(&historyWidget, &HistoryWidget::copiedToClipboard, this, &MainWindow::showCopiedToClipboard);

    connect(&linkClipboard, &DesktopClipboard::copied, this, &MainWindow::showCopiedToClipboard);
    connect(&linkClipboard, &DesktopClipboard::waitingForFocus, this, &MainWindow::onLinkNeedsClick);
    // A click on the offer gives a window of ours the keyboard, which lets
    // the pending link through; a click on "copied" changes nothing.
    connect(popup.get(), &PopupNotify::clicked, this, [this] {
        if (!linkClipboard.hasPending())
            popup->hide();
    });
}

void MainWindow::onRecordingUpload(const QString& filePath)
{
    shareAfterUpload = false;
    startUpload(filePath);
}

void MainWindow::onRecordingUploadAndShare(const QString& filePath, int target)
{
    shareAfterUpload = true;
    // The overlay's number becomes the target once, where it arrives.
    shareTarget = shareTargetFromNumber(target);
    startUpload(filePath);
}

// A new request while one is in flight replaces it: the uploader abandons
// the earlier transfer. The key is looked up for every upload, so one
// stored or revoked meanwhile counts at once.
void MainWindow::startUpload(const QString& filePath)
{
    const int width = cropCtrl ? cropCtrl->recordWidth() : 0;
    const int height = cropCtrl ? cropCtrl->recordHeight() : 0;
    uploadingFile = filePath;
    pendingUploadUrl = uploadUrl(serviceUrl(), width, height);
    uploadKeys.read(serviceUrl());
}

// The secret store has answered; without a key (none stored, or the store
// unreachable) the upload goes out anyway, as services open to all need
// none, and a refusal then names the cause.
void MainWindow::onUploadKeyRead(const QString& key, const QString& problem)
{
    if (pendingUploadUrl.isEmpty())
        return;
    const QUrl url = pendingUploadUrl;
    pendingUploadUrl.clear();
    uploadKeyProblem = problem;
    uploadCarriesKey = !key.isEmpty() && UploadKeyStore::isValidKey(key);
    if (!key.isEmpty() && !uploadCarriesKey)
        uploadKeyProblem = tr("the stored upload key is not a valid key");
    uploader.upload(url, uploadingFile, {formFieldName, formFileName, formContentType, formBoundary},
                    uploadCarriesKey ? key.toLatin1() : QByteArray());
}

void MainWindow::onUploadProgress(double progress)
{
    if (!progressWidget->isVisible()) {
        centerOnScreen(progressWidget.get());
        progressWidget->show();
    }
    progressWidget->setValue(int(progress));
}

void MainWindow::onUploadFinished(const QString& answer)
{
    if (!UploadOutcome::isVideoLink(answer)) {
        progressWidget->hide();
        QMessageBox::critical(this, tr("Upload error"),
                              withKeptRecording(tr("Service temporarily not working. Please try again later")));
        return;
    }
    if (shareAfterUpload) {
        const QString link = UploadOutcome::shareLink(answer, linkLanguages.value(currentLanguage));
        const QUrl page = UploadOutcome::sharePage(shareTarget, link);
        // A target the overlay does not offer opens nothing; the link is
        // still kept in the history below.
        if (page.isValid() && !page.isEmpty())
            QDesktopServices::openUrl(page);
    } else {
        // "copied" is said only once it is true (DesktopClipboard::copied).
        linkClipboard.copy(answer);
    }
    HistoryManager::instance()->add({QDateTime::currentDateTime(), QUrl(answer)});
    progressWidget->hide();
    // The link is safe in the history; the service holds the video.
    QFile::remove(uploadingFile);
    uploadingFile.clear();
}

void MainWindow::onUploadError(const QString& error) { reportUploadFailure(error); }

void MainWindow::onUploadRefused(int httpStatus, const QString& reason)
{
    reportUploadFailure(refusalText(httpStatus, reason));
}

void MainWindow::reportUploadFailure(const QString& text)
{
    progressWidget->hide();
    QMessageBox::information(this, tr("Upload error"), withKeptRecording(text));
}

// The recording stays where the upload read it from, and the user is told
// where: nothing recorded is lost to a failed upload.
QString MainWindow::withKeptRecording(const QString& text) const
{
    if (uploadingFile.isEmpty() || !QFileInfo::exists(uploadingFile))
        return text;
    return text + QStringLiteral("\n\n")
        + tr("The recording is kept in %1").arg(QDir::toNativeSeparators(uploadingFile));
}

// One message per cause the service gives for turning an upload away.
QString MainWindow::refusalText(int httpStatus, const QString& reason) const
{
    if (httpStatus == 429) {
        const QString cause = reason.isEmpty() ? tr("too many uploads") : reason;
        return tr("The upload service refused the upload for now: %1").arg(cause);
    }
    if (uploadCarriesKey)
        return tr("The upload service refused this computer's upload key: it is wrong or was revoked. "
                  "Store a valid one with: vidlark --set-upload-key");
    if (!uploadKeyProblem.isEmpty())
        return tr("This upload service takes uploads only with an upload key, and none could be read from "
                  "the desktop's secret store: %1")
            .arg(uploadKeyProblem);
    return tr("This upload service takes uploads only with an upload key. Ask its operator for one, then "
              "store it with: vidlark --set-upload-key");
}

void MainWindow::showCopiedToClipboard()
{
    popup->setText(tr("Video link copied to clipboard"));
    centerOnScreen(popup.get());
    popup->showPopup();
}

void MainWindow::onLinkNeedsClick()
{
    popup->setText(tr("Click here to copy the video link"));
    centerOnScreen(popup.get());
    popup->showOffer();
}

// Centres on the screen that holds the (never shown) tray controller, which
// sits at the desktop's origin.
void MainWindow::centerOnScreen(QWidget* widget)
{
    const QScreen* holder = screen();
    if (!holder)
        return;
    widget->move(UploadOutcome::centredOnScreen(holder->geometry().size(), widget->size()));
}
