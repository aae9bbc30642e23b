#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QPushButton;
class QThread;
class QVideoWidget;
class RecordingTrimmer;
class TrimTimeline;

// Lets the user cut the start and the end off a recording: a player, a
// timeline whose handles snap to the frames, the times as m:ss.mmm, and
// "Apply" and "Cancel". Apply trims the file in place on a thread of its own
// (a progress bar shows how far it is); the file changes only when the trim
// is complete. Success emits trimmed() and closes the window; a failure is
// shown in the window and emitted as failed(), the recording unchanged.
class TrimWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TrimWindow(QWidget *parent = nullptr);
    ~TrimWindow() override;

    // Reads the recording's frame times (off the GUI thread), then shows it.
    void open(const QString &path);
    QString path() const { return m_path; }
    TrimTimeline *timeline() const { return m_timeline; }
    bool isBusy() const;
    // A trim is running (not just the reading of the file): the file is
    // about to be replaced.
    bool isTrimming() const { return m_trimming; }

signals:
    // The frames are known and the handles can move.
    void ready();
    void trimmed(const QString &path);
    void failed(const QString &message);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void retranslate();
    void showRange(qint64 startUs, qint64 endUs);
    void indexRead(const QVector<int64_t> &framesUs, int64_t durationUs, const QString &error);
    void apply();
    void cancelOrClose();
    void trimFinished(bool ok, const QString &error);
    void setWorking(bool working);
    void stopWorker();
    // Waits for the finished thread (it has just posted its result) and drops it.
    void reapWorker();

    QString m_path;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    TrimTimeline *m_timeline = nullptr;
    QLabel *m_times = nullptr;
    QLabel *m_message = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    std::unique_ptr<QThread> m_worker;
    std::unique_ptr<RecordingTrimmer> m_trimmer;
    std::atomic<bool> m_indexCancelled {false};
    bool m_cancelling = false;
    bool m_trimming = false;
    qint64 m_shownStartUs = 0;
    qint64 m_shownEndUs = 0;
};
