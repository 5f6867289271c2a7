/*
 * Turns a scale_logs row into a ScaleLogEntry. Text columns stay none when missing, and a bad
 * creation time becomes now.
 */
#include "models/reports.h"

#include "models/row_reader.h"

ScaleLogEntry ScaleLogEntry::fromMap(const QVariantMap& row) {
  const models::RowReader r(row, "ScaleLogEntry");
  ScaleLogEntry e;
  e.level = r.optionalText("level");
  e.portName = r.optionalText("port_name");
  e.message = r.optionalText("message");
  e.rawSample = r.optionalText("raw_sample");
  e.createdAt = r.lenientDateTime("created_at").value_or(models::nowLocal());
  return e;
}
