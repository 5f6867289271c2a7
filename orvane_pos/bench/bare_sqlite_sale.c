/*
 * Records one cash sale through the SQLite C interface alone, writing invoice, sale, item, stock,
 * movement, payment, sync-queue and audit rows inside one transaction. bare_sale_open prepares
 * every statement of kSql once into the handle, and bare_sale_close finalises them. bare_sale_run
 * binds and steps those statements in a fixed order, resetting each one after its step so that the
 * same statements serve the next sale. The handle also carries the UUID generator's state, so ids
 * keep changing from one sale to the next. The invoice row is written first, the sale row refers
 * to it, and an update then points the invoice back at the sale.
 */
#include "bare_sqlite_sale.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each name indexes both kSql and bare_sale.st, and ST_COUNT is the number of statements; an entry
   added here needs its SQL at the same position in kSql. */
enum {
  ST_EXISTS,
  ST_INVOICE,
  ST_SALE,
  ST_LINK,
  ST_ITEM,
  ST_STOCK,
  ST_MOVE,
  ST_PAYMENT,
  ST_QUEUE,
  ST_AUDIT,
  ST_COUNT
};

/* The statements of AppDatabase::createSale, word for word. */
static const char* const kSql[ST_COUNT] = {
    "SELECT EXISTS (SELECT 1 FROM invoices WHERE invoice_number = ?1) "
    "OR EXISTS (SELECT 1 FROM sales WHERE invoice_number = ?1)",
    "INSERT INTO invoices (uuid, invoice_number, sale_id, customer_id, cashier_id, subtotal, "
    "discount_total, debt_total, grand_total, status, print_count, notes, created_at, "
    "updated_at, sync_status) "
    "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, 'completed', 0, '', ?, ?, 'pending')",
    "INSERT INTO sales (uuid, invoice_id, invoice_number, customer_id, cashier_id, sale_type, "
    "subtotal, discount_total, tax_total, grand_total, status, created_at, updated_at, "
    "sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 'completed', ?, ?, 'pending')",
    "UPDATE invoices SET sale_id = ? WHERE id = ?",
    "INSERT INTO sale_items (uuid, sale_id, product_id, product_name, sale_type, quantity, "
    "weight_kg, unit_price, discount_total, discount_reason, manual_price_reason, line_total, "
    "created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending')",
    "UPDATE products SET stock_kg = MAX(0.0, stock_kg - ?1), "
    "stock_boxes = CASE WHEN box_weight_kg > 0 "
    "THEN MAX(0.0, (stock_kg - ?1) / box_weight_kg) ELSE stock_boxes END, "
    "updated_at = ?2 WHERE id = ?3",
    "INSERT INTO stock_movements (uuid, product_id, movement_type, quantity_kg, boxes_count, "
    "reference_type, reference_id, notes, user_id, created_at, sync_status) "
    "VALUES (?, ?, 'sale', ?, ?, 'sale', ?, ?, ?, ?, 'pending')",
    "INSERT INTO payments (uuid, sale_id, customer_id, payment_type, amount, status, "
    "created_at, sync_status) VALUES (?, ?, ?, ?, ?, 'paid', ?, 'pending')",
    "INSERT INTO sync_queue (uuid, entity_type, entity_id, operation, payload_json, attempts, "
    "status, created_at, updated_at) VALUES (?, 'sale', ?, 'create', ?, 0, 'pending', ?, ?)",
    "INSERT INTO audit_logs (uuid, user_id, action, entity_type, entity_id, old_value, "
    "new_value, device_id, created_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "'pending')",
};

struct bare_sale {
  sqlite3* db;
  /* Prepared once in kSql order by bare_sale_open; the entries stay NULL until prepared, which
     bare_sale_close relies on after a failed open. */
  sqlite3_stmt* st[ST_COUNT];
  /* The state of the UUID generator, advanced by every uuid() call. */
  unsigned long long rng;
};

/* A version-4 UUID text from a small generator (the program uses its platform's). */
static void uuid(struct bare_sale* s, char out[37]) {
  static const char hex[] = "0123456789abcdef";
  int i;
  for (i = 0; i < 36; ++i) {
    /* Each character takes the top four bits of a fresh 64-bit linear congruential step. */
    s->rng = s->rng * 6364136223846793005ULL + 1442695040888963407ULL;
    out[i] = hex[(s->rng >> 59) & 15];
  }
  /* Overwrites generated characters to give the 8-4-4-4-12 layout, the version digit 4 and a
     variant digit of 8, 9, a or b. */
  out[8] = out[13] = out[18] = out[23] = '-';
  out[14] = '4';
  out[19] = hex[8 + ((s->rng >> 40) & 3)];
  out[36] = '\0';
}

/* Resets the statement and clears its bindings even on failure, so a statement is never left
   mid-step for the next sale; SQLITE_DONE and SQLITE_ROW both map to SQLITE_OK so that TRY treats
   them as success. */
static int step_done(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

/* Only these two sale types store their quantity as a weight in sale_items.weight_kg. */
static int is_per_kg(const char* sale_type) {
  return strcmp(sale_type, "weight") == 0 || strcmp(sale_type, "kilo") == 0;
}

struct bare_sale* bare_sale_open(const char* path) {
  /* calloc leaves db and every statement NULL, so the fail path can finalise and close whatever
     was never created. */
  struct bare_sale* s = calloc(1, sizeof *s);
  int i;
  if (!s) return NULL;
  /* Seeded afresh for every opening: a second run on the same file must not repeat its UUIDs. */
  sqlite3_randomness((int)sizeof s->rng, &s->rng);
  /* Without SQLITE_OPEN_CREATE the file must already exist and hold the program's schema, or the
     prepares below fail. */
  if (sqlite3_open_v2(path, &s->db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) goto fail;
  if (sqlite3_exec(s->db,
                   "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; "
                   "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;",
                   NULL, NULL, NULL) != SQLITE_OK)
    goto fail;
  /* Any statement that fails to prepare, for example because a table or column is missing, aborts
     the whole open. */
  for (i = 0; i < ST_COUNT; ++i)
    if (sqlite3_prepare_v2(s->db, kSql[i], -1, &s->st[i], NULL) != SQLITE_OK) goto fail;
  return s;
fail:
  bare_sale_close(s);
  return NULL;
}

void bare_sale_close(struct bare_sale* s) {
  int i;
  if (!s) return;
  for (i = 0; i < ST_COUNT; ++i) sqlite3_finalize(s->st[i]);
  sqlite3_close(s->db);
  free(s);
}

#define TRY(expr)              \
  do {                         \
    rc = (expr);               \
    if (rc != SQLITE_OK) goto rollback; \
  } while (0)

int bare_sale_run(struct bare_sale* s, long long cashier_id, const struct bare_sale_line* lines,
                  int count, const char* now, long long now_micros, const char* host) {
  char id[37], number[64], text[128];
  double subtotal = 0, total = 0;
  long long invoice_id, sale_id, micros = now_micros;
  int rc, i;
  sqlite3_stmt** st = s->st;

  /* The subtotal sums quantity times unit price over all lines, e.g. 2.5 kg at 4.0 plus 3 boxes at
     10.0 gives 40.0; with no discounts the total equals it. */
  for (i = 0; i < count; ++i) subtotal += lines[i].quantity * lines[i].unit_price;
  total = subtotal;
  /* IMMEDIATE takes the write lock before the invoice-number check, so no other writer can claim
     the same number between the check and the insert. If BEGIN fails, nothing is rolled back and
     its code is returned. */
  rc = sqlite3_exec(s->db, "BEGIN IMMEDIATE", NULL, NULL, NULL);
  if (rc != SQLITE_OK) return rc;

  for (;;) {
    int taken;
    /* Builds the number from characters 0-3, 5-6 and 8-9 of now, so now must be at least ten
       characters long, followed by the last ten digits of the microseconds; e.g. 1234567890123456
       gives 7890123456. */
    snprintf(number, sizeof number, "ORV-%.4s%.2s%.2s-%lld", now, now + 5, now + 8,
             micros % 10000000000LL);
    sqlite3_bind_text(st[ST_EXISTS], 1, number, -1, SQLITE_STATIC);
    rc = sqlite3_step(st[ST_EXISTS]);
    taken = rc == SQLITE_ROW && sqlite3_column_int(st[ST_EXISTS], 0) != 0;
    sqlite3_reset(st[ST_EXISTS]);
    sqlite3_clear_bindings(st[ST_EXISTS]);
    /* The EXISTS query always yields one row, so any other result is an error and its code is
       returned after the rollback. */
    if (rc != SQLITE_ROW) goto rollback;
    if (!taken) break;
    /* A number already used in invoices or sales is retried with the next microsecond until a free
       one is found. */
    ++micros;
  }

  uuid(s, id);
  /* TRANSIENT makes SQLite copy the text, so later uuid() calls can overwrite id. */
  sqlite3_bind_text(st[ST_INVOICE], 1, id, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st[ST_INVOICE], 2, number, -1, SQLITE_TRANSIENT);
  sqlite3_bind_null(st[ST_INVOICE], 3);
  sqlite3_bind_int64(st[ST_INVOICE], 4, cashier_id);
  sqlite3_bind_double(st[ST_INVOICE], 5, subtotal);
  sqlite3_bind_double(st[ST_INVOICE], 6, 0.0);
  sqlite3_bind_double(st[ST_INVOICE], 7, 0.0);
  sqlite3_bind_double(st[ST_INVOICE], 8, total);
  sqlite3_bind_text(st[ST_INVOICE], 9, now, -1, SQLITE_STATIC);
  sqlite3_bind_text(st[ST_INVOICE], 10, now, -1, SQLITE_STATIC);
  TRY(step_done(st[ST_INVOICE]));
  /* Read straight after the insert, before any other insert changes it. */
  invoice_id = sqlite3_last_insert_rowid(s->db);

  uuid(s, id);
  sqlite3_bind_text(st[ST_SALE], 1, id, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st[ST_SALE], 2, invoice_id);
  sqlite3_bind_text(st[ST_SALE], 3, number, -1, SQLITE_TRANSIENT);
  sqlite3_bind_null(st[ST_SALE], 4);
  sqlite3_bind_int64(st[ST_SALE], 5, cashier_id);
  sqlite3_bind_text(st[ST_SALE], 6, "cash", -1, SQLITE_STATIC);
  sqlite3_bind_double(st[ST_SALE], 7, subtotal);
  sqlite3_bind_double(st[ST_SALE], 8, 0.0);
  sqlite3_bind_double(st[ST_SALE], 9, total);
  sqlite3_bind_text(st[ST_SALE], 10, now, -1, SQLITE_STATIC);
  sqlite3_bind_text(st[ST_SALE], 11, now, -1, SQLITE_STATIC);
  TRY(step_done(st[ST_SALE]));
  sale_id = sqlite3_last_insert_rowid(s->db);

  /* The invoice was inserted with a NULL sale_id because the sale did not exist yet; this closes
     the link in both directions. */
  sqlite3_bind_int64(st[ST_LINK], 1, sale_id);
  sqlite3_bind_int64(st[ST_LINK], 2, invoice_id);
  TRY(step_done(st[ST_LINK]));

  for (i = 0; i < count; ++i) {
    const struct bare_sale_line* l = &lines[i];
    const int by_box = strcmp(l->sale_type, "box") == 0;
    /* Stock is kept in kilograms, so a box line removes quantity times box weight, e.g. 3 boxes of
       4 kg take 12 kg; every other type takes the quantity itself. */
    const double taken = by_box ? l->quantity * l->box_weight_kg : l->quantity;
    const double line_total = l->quantity * l->unit_price;

    uuid(s, id);
    sqlite3_bind_text(st[ST_ITEM], 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st[ST_ITEM], 2, sale_id);
    sqlite3_bind_int64(st[ST_ITEM], 3, l->product_id);
    sqlite3_bind_text(st[ST_ITEM], 4, l->product_name, -1, SQLITE_STATIC);
    sqlite3_bind_text(st[ST_ITEM], 5, l->sale_type, -1, SQLITE_STATIC);
    sqlite3_bind_double(st[ST_ITEM], 6, l->quantity);
    sqlite3_bind_double(st[ST_ITEM], 7, is_per_kg(l->sale_type) ? l->quantity : 0.0);
    sqlite3_bind_double(st[ST_ITEM], 8, l->unit_price);
    sqlite3_bind_double(st[ST_ITEM], 9, 0.0);
    sqlite3_bind_text(st[ST_ITEM], 10, "", -1, SQLITE_STATIC);
    sqlite3_bind_text(st[ST_ITEM], 11, "", -1, SQLITE_STATIC);
    /* A negative line total is stored as 0. */
    sqlite3_bind_double(st[ST_ITEM], 12, line_total > 0 ? line_total : 0.0);
    sqlite3_bind_text(st[ST_ITEM], 13, now, -1, SQLITE_STATIC);
    TRY(step_done(st[ST_ITEM]));

    /* ?1 appears twice in the UPDATE because SQLite evaluates SET expressions against the old row,
       so stock_boxes is computed from the reduced weight; e.g. 50 kg at 4 kg a box, less 12, gives
       38 kg and 9.5 boxes, and neither figure goes below 0. */
    sqlite3_bind_double(st[ST_STOCK], 1, taken);
    sqlite3_bind_text(st[ST_STOCK], 2, now, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st[ST_STOCK], 3, l->product_id);
    TRY(step_done(st[ST_STOCK]));

    uuid(s, id);
    sqlite3_bind_text(st[ST_MOVE], 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st[ST_MOVE], 2, l->product_id);
    /* Movements are negative for a sale, and only box lines also record a negative box count. */
    sqlite3_bind_double(st[ST_MOVE], 3, -taken);
    sqlite3_bind_double(st[ST_MOVE], 4, by_box ? -l->quantity : 0.0);
    sqlite3_bind_int64(st[ST_MOVE], 5, sale_id);
    sqlite3_bind_text(st[ST_MOVE], 6, "sale", -1, SQLITE_STATIC);
    sqlite3_bind_int64(st[ST_MOVE], 7, cashier_id);
    sqlite3_bind_text(st[ST_MOVE], 8, now, -1, SQLITE_STATIC);
    TRY(step_done(st[ST_MOVE]));
  }

  uuid(s, id);
  sqlite3_bind_text(st[ST_PAYMENT], 1, id, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st[ST_PAYMENT], 2, sale_id);
  sqlite3_bind_null(st[ST_PAYMENT], 3);
  sqlite3_bind_text(st[ST_PAYMENT], 4, "cash", -1, SQLITE_STATIC);
  /* One cash payment of the whole total marks the sale as fully paid. */
  sqlite3_bind_double(st[ST_PAYMENT], 5, total);
  sqlite3_bind_text(st[ST_PAYMENT], 6, now, -1, SQLITE_STATIC);
  TRY(step_done(st[ST_PAYMENT]));

  uuid(s, id);
  snprintf(text, sizeof text, "%lld", sale_id);
  sqlite3_bind_text(st[ST_QUEUE], 1, id, -1, SQLITE_TRANSIENT);
  /* text is overwritten by the next snprintf before the step, so this binding must be TRANSIENT. */
  sqlite3_bind_text(st[ST_QUEUE], 2, text, -1, SQLITE_TRANSIENT);
  snprintf(text, sizeof text, "{\"invoice_number\":\"%s\"}", number);
  sqlite3_bind_text(st[ST_QUEUE], 3, text, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st[ST_QUEUE], 4, now, -1, SQLITE_STATIC);
  sqlite3_bind_text(st[ST_QUEUE], 5, now, -1, SQLITE_STATIC);
  TRY(step_done(st[ST_QUEUE]));

  uuid(s, id);
  sqlite3_bind_text(st[ST_AUDIT], 1, id, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st[ST_AUDIT], 2, cashier_id);
  sqlite3_bind_text(st[ST_AUDIT], 3, "sale_completed", -1, SQLITE_STATIC);
  sqlite3_bind_text(st[ST_AUDIT], 4, "sale", -1, SQLITE_STATIC);
  snprintf(text, sizeof text, "%lld", sale_id);
  sqlite3_bind_text(st[ST_AUDIT], 5, text, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st[ST_AUDIT], 6, "", -1, SQLITE_STATIC);
  /* The audit value shows the total to one decimal place. */
  snprintf(text, sizeof text, "{\"invoice\":\"%s\",\"total\":%.1f}", number, total);
  sqlite3_bind_text(st[ST_AUDIT], 7, text, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st[ST_AUDIT], 8, host, -1, SQLITE_STATIC);
  sqlite3_bind_text(st[ST_AUDIT], 9, now, -1, SQLITE_STATIC);
  TRY(step_done(st[ST_AUDIT]));

  /* The result of COMMIT is returned, so 0 means every row was stored. */
  return sqlite3_exec(s->db, "COMMIT", NULL, NULL, NULL);

rollback:
  /* Reached from the number check or any TRY; it undoes every row written by this call, and the
     failing step's code is returned, not ROLLBACK's. */
  sqlite3_exec(s->db, "ROLLBACK", NULL, NULL, NULL);
  return rc;
}
