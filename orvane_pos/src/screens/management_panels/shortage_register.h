#pragma once
// What the daily-shortage register computes from the loaded records: the counts of its cards
// and chips, the filters of its chips, and the colour of each status (the pill, the row's bar
// and every status menu).
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>

#include "models/models.h"

QRgb shortageStatusColor(ShortageStatus status);
// A round dot in the status colour, for status menus.
QIcon shortageStatusDot(ShortageStatus status);

// The register's filters, in chip order: "all", "today", "tomorrow", "ready", "overdue",
// "cancelled".
struct ShortageFilter {
  QString key;
  QString label;
};
const QList<ShortageFilter>& shortageFilters();

// How many records were recorded (or, with byRequiredDate, are due) on the calendar day.
int _countByDay(const QList<DailyShortage>& records, const QDate& day, bool byRequiredDate);

// The records that pass the filter key at `now`, in list order; an unknown key passes all.
QList<DailyShortage> _filteredShortages(const QList<DailyShortage>& records,
                                        const QString& filterKey, const QDateTime& now);

// The figures of the cards and chips at `now`.
struct ShortageCounts {
  int all = 0;
  int today = 0;      // recorded today
  int tomorrow = 0;   // due tomorrow (now plus 24 hours)
  int ready = 0;
  int overdue = 0;
  int cancelled = 0;

  // The chip count of a filter key.
  int forFilter(const QString& key) const;
};
ShortageCounts countShortages(const QList<DailyShortage>& records, const QDateTime& now);
