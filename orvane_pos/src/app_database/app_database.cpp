/*
 * Converts QVariant parameter lists into SQLite bindings and stepped rows back into QVariant maps,
 * then offers the store's query helpers in two forms: one that prepares a statement for each call,
 * and one that keeps a prepared statement per SQL text in statements_ for as long as the
 * connection lives. Each kept statement is reset and cleared before it is handed out, and again by
 * ResetAfterUse when the caller's scope ends, even if a step throws. Every helper goes through
 * db(), so any call made before open() throws. _insertAudit writes one audit row with a fresh
 * UUID, the host name and the current time, marked as pending sync.
 */
#include "app_database/app_database.h"

#include <sqlite3.h>

#include <QUuid>

#include "platform/clock.h"
#include "platform/host.h"

namespace {

// An invalid or null QVariant binds SQL NULL. Every integer type goes through toLongLong, and a
// bool is stored as 1 or 0. Any type not listed here, such as QString or QDateTime, is bound as
// its toString text in UTF-8.
void bindValue(SQLite::Statement& st, int index, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    st.bind(index);
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Bool:
      st.bind(index, v.toBool() ? 1 : 0);
      break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      st.bind(index, static_cast<int64_t>(v.toLongLong()));
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      st.bind(index, v.toDouble());
      break;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      st.bind(index, b.constData(), static_cast<int>(b.size()));
      break;
    }
    default:
      st.bind(index, v.toString().toStdString());
      break;
  }
}

void bindAll(SQLite::Statement& st, const AppDatabase::Binds& binds) {
  // SQLite parameters are numbered from 1, so binds[0] fills the first "?".
  for (size_t i = 0; i < binds.size(); ++i) bindValue(st, static_cast<int>(i + 1), binds[i]);
}

QVariant columnValue(const SQLite::Column& c) {
  // A text value is read with its byte count rather than up to the first zero byte. NULL gives an
  // invalid QVariant, which the header documents as the NULL marker.
  switch (c.getType()) {
    case SQLITE_INTEGER:
      return QVariant::fromValue<qint64>(c.getInt64());
    case SQLITE_FLOAT:
      return QVariant(c.getDouble());
    case SQLITE_TEXT:
      return QVariant(QString::fromUtf8(c.getText(), c.getBytes()));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes()));
    default:
      return QVariant();
  }
}

// The current row of a stepped statement as column name -> value.
QVariantMap currentRow(SQLite::Statement& st) {
  QVariantMap row;
  for (int i = 0; i < st.getColumnCount(); ++i) {
    row.insert(QString::fromUtf8(st.getColumnName(i)), columnValue(st.getColumn(i)));
  }
  return row;
}

}  // namespace

AppDatabase::AppDatabase(QString baseFolder) : baseFolder_(std::move(baseFolder)) {}

AppDatabase::~AppDatabase() = default;

QList<QVariantMap> AppDatabase::_query(const std::string& sql, const Binds& binds) {
  SQLite::Statement st(db(), sql);
  bindAll(st, binds);
  QList<QVariantMap> rows;
  while (st.executeStep()) rows.push_back(currentRow(st));
  return rows;
}

std::optional<QVariantMap> AppDatabase::_queryOne(const std::string& sql, const Binds& binds) {
  SQLite::Statement st(db(), sql);
  bindAll(st, binds);
  // Only the first row is read; any further rows are dropped when the statement is destroyed.
  if (!st.executeStep()) return std::nullopt;
  return currentRow(st);
}

QVariant AppDatabase::_scalar(const std::string& sql, const Binds& binds) {
  SQLite::Statement st(db(), sql);
  bindAll(st, binds);
  if (!st.executeStep()) return QVariant();
  return columnValue(st.getColumn(0));
}

int AppDatabase::_execute(const std::string& sql, const Binds& binds) {
  SQLite::Statement st(db(), sql);
  bindAll(st, binds);
  return st.exec();
}

SQLite::Statement& AppDatabase::_cachedStatement(const char* sql) {
  // The key is built from the SQL text itself, so calls with identical text share one statement.
  // An unseen text first gets an empty slot, which the next line fills.
  auto& slot = statements_[sql];
  // If preparing throws, the slot stays empty and the next call tries to prepare it again.
  if (!slot) slot = std::make_unique<SQLite::Statement>(db(), sql);
  // A step that failed earlier (a refused write) would make reset() throw that error again.
  slot->tryReset();
  // Bindings are cleared so that values left from the previous use cannot fill parameters this
  // caller leaves unbound.
  slot->clearBindings();
  return *slot;
}

namespace {

// Resets a kept statement when its caller is done with it, also when a step throws.
class ResetAfterUse {
 public:
  explicit ResetAfterUse(SQLite::Statement& st) : st_(st) {}
  // A destructor must not throw, because an exception thrown during unwinding would terminate the
  // program; that is why clearBindings is wrapped in try.
  ~ResetAfterUse() {
    // tryReset only repeats the last step's error, which has already been thrown.
    st_.tryReset();
    try {
      st_.clearBindings();
    } catch (...) {
    }
  }
  ResetAfterUse(const ResetAfterUse&) = delete;
  ResetAfterUse& operator=(const ResetAfterUse&) = delete;

 private:
  SQLite::Statement& st_;
};

}  // namespace

QStringList AppDatabase::_cachedTexts(const char* sql, const Binds& binds) {
  SQLite::Statement& st = _cachedStatement(sql);
  // This is declared before bindAll, so a throw from binding or stepping still resets the
  // statement.
  ResetAfterUse reset(st);
  bindAll(st, binds);
  QStringList texts;
  while (st.executeStep()) texts.push_back(QString::fromUtf8(st.getColumn(0).getText()));
  return texts;
}

std::optional<QVariantMap> AppDatabase::_cachedQueryOne(const char* sql, const Binds& binds) {
  SQLite::Statement& st = _cachedStatement(sql);
  ResetAfterUse reset(st);
  bindAll(st, binds);
  if (!st.executeStep()) return std::nullopt;
  return currentRow(st);
}

QVariant AppDatabase::_cachedScalar(const char* sql, const Binds& binds) {
  SQLite::Statement& st = _cachedStatement(sql);
  ResetAfterUse reset(st);
  bindAll(st, binds);
  if (!st.executeStep()) return QVariant();
  return columnValue(st.getColumn(0));
}

int AppDatabase::_cachedExecute(const char* sql, const Binds& binds) {
  SQLite::Statement& st = _cachedStatement(sql);
  ResetAfterUse reset(st);
  bindAll(st, binds);
  return st.exec();
}

// This is the rowid of the latest successful INSERT on this connection, so it must be read right
// after that insert and before any other insert.
qint64 AppDatabase::_lastInsertId() { return db().getLastInsertRowid(); }

QString AppDatabase::_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString AppDatabase::_now() { return QString::fromStdString(platform::nowText()); }

void AppDatabase::_insertAudit(qint64 userId, const QString& action, const QString& entityType,
                               const QString& entityId, const QString& oldValue,
                               const QString& newValue) {
  // The values follow the column list in order, with oldValue before newValue; sync_status is
  // fixed to 'pending' in the SQL text itself.
  _execute(
      "INSERT INTO audit_logs (uuid, user_id, action, entity_type, entity_id, old_value, "
      "new_value, device_id, created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "'pending')",
      {_uuid(), userId, action, entityType, entityId, oldValue, newValue, platform::hostName(),
       _now()});
}
