/*
 * Derives the daily-shortage register's figures from the loaded records: a colour per status and a
 * dot icon drawn in it, the fixed list of filter chips, the records a chip keeps, and the count
 * each chip shows. Filtering and counting use the same day rules: "today" matches the record date,
 * "tomorrow" matches the required date one day after now, and "overdue" is decided by
 * DailyShortage::isOverdueOn. forFilter maps a chip key back to its count, and an unknown key gets
 * the total.
 */
#include "screens/management_panels/shortage_register.h"

#include <QPainter>
#include <QPixmap>

#include "screens/management_panels/catalog_texts.h"

namespace texts = catalog_texts;

QRgb shortageStatusColor(ShortageStatus status) {
  switch (status) {
    case ShortageStatus::fresh: return 0xFF2563EB;
    case ShortageStatus::preparing: return 0xFFD79B2B;
    case ShortageStatus::ready: return 0xFF42D884;
    case ShortageStatus::completed: return 0xFF667A78;
    case ShortageStatus::cancelled: return 0xFFB84A4A;
  }
  // Reached only by a value outside the five named statuses, which then shares the colour of
  // fresh.
  return 0xFF2563EB;
}

QIcon shortageStatusDot(ShortageStatus status) {
  QIcon icon;
  // Both a 1x and a 2x pixmap go into the icon so a high-density screen gets a sharp dot; at 2 the
  // pixmap is 24 by 24 device pixels, still 12 logical, with the disc inset one pixel.
  for (qreal dpr : {1.0, 2.0}) {
    QPixmap dot(QSize(12, 12) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(shortageStatusColor(status)));
    p.drawEllipse(QRectF(1, 1, 10, 10));
    // The painter is ended before the icon takes the pixmap, so the drawing is finished when it is
    // added.
    p.end();
    icon.addPixmap(dot);
  }
  return icon;
}

const QList<ShortageFilter>& shortageFilters() {
  // Built on the first call and returned by reference, so every caller shares the one list.
  static const QList<ShortageFilter> filters = {
      {QStringLiteral("all"), texts::chipAll},
      {QStringLiteral("today"), texts::chipToday},
      {QStringLiteral("tomorrow"), texts::chipTomorrow},
      {QStringLiteral("ready"), texts::chipReady},
      {QStringLiteral("overdue"), texts::chipOverdue},
      {QStringLiteral("cancelled"), texts::chipCancelled},
  };
  return filters;
}

int _countByDay(const QList<DailyShortage>& records, const QDate& day, bool byRequiredDate) {
  int n = 0;
  for (const DailyShortage& r : records) {
    // The comparison adds 1 or 0; only the calendar day counts, never the time of day.
    n += (byRequiredDate ? r.requiredDate : r.recordDate).date() == day;
  }
  return n;
}

namespace {

// Tomorrow is now plus 86400 seconds, taken as a date, rather than the next date added directly.
QDate tomorrowOf(const QDateTime& now) { return now.addSecs(24 * 60 * 60).date(); }

bool passes(const DailyShortage& r, const QString& key, const QDate& today,
            const QDate& tomorrow) {
  if (key == QStringLiteral("today")) return r.recordDate.date() == today;
  if (key == QStringLiteral("tomorrow")) return r.requiredDate.date() == tomorrow;
  if (key == QStringLiteral("ready")) return r.status == ShortageStatus::ready;
  if (key == QStringLiteral("overdue")) return r.isOverdueOn(today);
  if (key == QStringLiteral("cancelled")) return r.status == ShortageStatus::cancelled;
  // Both "all" and any unrecognised key end here, so nothing is dropped.
  return true;
}

}  // namespace

QList<DailyShortage> _filteredShortages(const QList<DailyShortage>& records,
                                        const QString& filterKey, const QDateTime& now) {
  const QDate today = now.date();
  const QDate tomorrow = tomorrowOf(now);
  QList<DailyShortage> kept;
  for (const DailyShortage& r : records) {
    if (passes(r, filterKey, today, tomorrow)) kept.append(r);
  }
  return kept;
}

int ShortageCounts::forFilter(const QString& key) const {
  if (key == QStringLiteral("today")) return today;
  if (key == QStringLiteral("tomorrow")) return tomorrow;
  if (key == QStringLiteral("ready")) return ready;
  if (key == QStringLiteral("overdue")) return overdue;
  if (key == QStringLiteral("cancelled")) return cancelled;
  return all;
}

ShortageCounts countShortages(const QList<DailyShortage>& records, const QDateTime& now) {
  const QDate today = now.date();
  const QDate tomorrow = tomorrowOf(now);
  ShortageCounts c;
  c.all = static_cast<int>(records.size());
  c.today = _countByDay(records, today, false);
  // Today is counted by record date and tomorrow by required date, the same split passes() uses,
  // so each chip's count equals the length of its filtered list.
  c.tomorrow = _countByDay(records, tomorrow, true);
  for (const DailyShortage& r : records) {
    c.ready += r.status == ShortageStatus::ready;
    c.overdue += r.isOverdueOn(today);
    c.cancelled += r.status == ShortageStatus::cancelled;
  }
  return c;
}
