#pragma once

#include "HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

// The process-wide list of uploaded videos, oldest first, kept in the
// settings as the array "History" (keys "Date" and "Url").
//
// Every add() and remove() that changes the list rewrites the stored array at
// once, so a link survives a crash of the program; save() at exit writes the
// same thing once more. load() announces every record it takes through
// itemAdded, exactly like a new upload, so a window connected before load()
// sees the stored records and the new ones through one road.
//
// GUI thread only. The instance is created on first use (after the
// application's name and domain are set, which place the settings) and lives
// until the process ends.
class HistoryManager : public QObject
{
    Q_OBJECT

public:
    static HistoryManager* instance();

    // Replaces the list with the valid, distinct records of the store.
    void load();
    // Rewrites the stored array from the list (valid records only, numbered
    // without gaps; no array at all when the list is empty). False when the
    // settings could not be written.
    bool save();
    // Appends a record unless an equal one is present, then stores the list.
    void add(const HistoryRecord& record);
    // Removes the first equal record, if any, then stores the list. Emits
    // nothing: a window showing the record drops its row itself.
    void remove(const HistoryRecord& record);
    int count() const;
    const QList<HistoryRecord>& records() const;

signals:
    void itemAdded(const HistoryRecord& record);

private:
    HistoryManager();
    bool append(const HistoryRecord& record);

    QSettings settings;
    QList<HistoryRecord> recordList;
    const QString arrayName = QStringLiteral("History");
};
