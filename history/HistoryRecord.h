#pragma once

#include <QDateTime>
#include <QUrl>

// One uploaded video: when its upload finished (local time) and the link the
// service returned. A plain value; two records are the same entry when both
// fields are equal.
struct HistoryRecord {
    QDateTime date;
    QUrl url;

    // Records that fail this are kept in memory but never written to the
    // store, so a broken entry cannot survive a restart.
    bool isValidForStorage() const;
};

bool operator==(const HistoryRecord& a, const HistoryRecord& b);
bool operator!=(const HistoryRecord& a, const HistoryRecord& b);
