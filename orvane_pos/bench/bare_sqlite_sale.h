/* The sale transaction of the program written against the SQLite C interface alone: the same
 * PRAGMAs and the same statements writing the same rows, each statement prepared once. The
 * benchmarks run it beside AppDatabase::createSale on the same file, so that the cost of the
 * store's own layers is a ratio measured in one run. */
#ifndef ORVANE_BARE_SQLITE_SALE_H
#define ORVANE_BARE_SQLITE_SALE_H

#ifdef __cplusplus
extern "C" {
#endif

struct bare_sale;

struct bare_sale_line {
  long long product_id;
  const char* product_name;
  const char* sale_type; /* "weight", "kilo", "unit", "box", "piece" */
  double quantity;
  double unit_price;
  double box_weight_kg;
};

/* Opens the database file with the program's connection settings; NULL on failure. */
struct bare_sale* bare_sale_open(const char* path);
/* One cash sale of the lines by the cashier, stamped with now (the stored time text) and the
 * host name; 0 when committed, else the SQLite error code (the transaction rolled back). */
int bare_sale_run(struct bare_sale* s, long long cashier_id, const struct bare_sale_line* lines,
                  int count, const char* now, long long now_micros, const char* host);
void bare_sale_close(struct bare_sale* s);

#ifdef __cplusplus
}
#endif

#endif
