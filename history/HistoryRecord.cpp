/*
 * A record is storable only with a non-null, valid date and a non-empty, valid URL; equality
 * compares both fields.
 */
#include "HistoryRecord.h"

bool HistoryRecord::isValidForStorage() const
{
    return !date.isNull() && date.isValid() && !url.isEmpty() && url.isValid();
}

bool operator==(const HistoryRecord& a, const HistoryRecord& b) { return a.date == b.date && a.url == b.url; }

bool operator!=(const HistoryRecord& a, const HistoryRecord& b) { return !(a == b); }
