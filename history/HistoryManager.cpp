#include "HistoryManager.h"

#include <QVariant>

namespace {
const QString dateKey = QStringLiteral("Date");
const QString urlKey = QStringLiteral("Url");
} // namespace

HistoryManager* HistoryManager::instance()
{
    // Deliberately never destroyed: it outlives every window that talks to it.
    static HistoryManager* const manager = new HistoryManager;
    return manager;
}

HistoryManager::HistoryManager() = default;

void HistoryManager::load()
{
    // Another program (or an earlier run killed mid-way) may have written the
    // store since this object last looked.
    settings.sync();
    recordList.clear();
    const int size = settings.beginReadArray(arrayName);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        const QDateTime date = settings.value(dateKey).toDateTime();
        if (date.isNull() || !date.isValid())
            continue;
        const QUrl url = settings.value(urlKey).toUrl();
        if (url.isEmpty() || !url.isValid())
            continue;
        const HistoryRecord record {date, url};
        if (append(record))
            emit itemAdded(record);
    }
    settings.endArray();
    settings.sync();
}

bool HistoryManager::save()
{
    settings.remove(arrayName);
    if (!recordList.isEmpty()) {
        settings.beginWriteArray(arrayName);
        int index = 0;
        for (const HistoryRecord& record : recordList) {
            if (!record.isValidForStorage())
                continue;
            settings.setArrayIndex(index++);
            settings.setValue(dateKey, record.date);
            settings.setValue(urlKey, record.url);
        }
        settings.endArray();
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void HistoryManager::add(const HistoryRecord& record)
{
    if (!append(record))
        return;
    // Stored before anyone hears of it: a link that was announced is a link
    // that survives a crash.
    save();
    emit itemAdded(record);
}

void HistoryManager::remove(const HistoryRecord& record)
{
    const qsizetype index = recordList.indexOf(record);
    if (index < 0)
        return;
    recordList.removeAt(index);
    save();
}

int HistoryManager::count() const { return int(recordList.size()); }

const QList<HistoryRecord>& HistoryManager::records() const { return recordList; }

// Takes a record into the list unless an equal one is there. load() uses this
// without storing, because rewriting the array while it is still being read
// would cut it short.
bool HistoryManager::append(const HistoryRecord& record)
{
    if (recordList.contains(record))
        return false;
    recordList.append(record);
    return true;
}
