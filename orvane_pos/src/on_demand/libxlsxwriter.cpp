// libxlsxwriter as the workbook export calls it, opened on the first call.
#include <xlsxwriter.h>

#include "on_demand/library.h"

namespace {

// The function table is indexed by position in this list, and every entry must exist in the
// library for any call to succeed. A forwarder whose name is missing here fails to build.
constexpr std::array kNames = {"lxw_strerror", "workbook_add_worksheet", "workbook_close",
                               "workbook_new_opt", "worksheet_write_string"};

}  // namespace

#define LIBXLSXWRITER(name) ORVANE_ON_DEMAND(on_demand::libxlsxwriter(), kNames, name)

// The static is made on the first call of any forwarder. The library is opened only when a
// function is first asked for.
on_demand::Library& on_demand::libxlsxwriter() {
  static Library library(ORVANE_LIBXLSXWRITER_SONAME, {kNames.begin(), kNames.end()});
  return library;
}

// Even the error-text lookup goes through the library. If the library cannot be opened, it throws
// instead of describing the error.
ORVANE_ON_DEMAND_DEFINITION char* lxw_strerror(lxw_error error) {
  return LIBXLSXWRITER(lxw_strerror)(error);
}

ORVANE_ON_DEMAND_DEFINITION lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook,
                                                                  const char* name) {
  return LIBXLSXWRITER(workbook_add_worksheet)(workbook, name);
}

ORVANE_ON_DEMAND_DEFINITION lxw_error workbook_close(lxw_workbook* workbook) {
  return LIBXLSXWRITER(workbook_close)(workbook);
}

ORVANE_ON_DEMAND_DEFINITION lxw_workbook* workbook_new_opt(const char* path,
                                                           lxw_workbook_options* options) {
  return LIBXLSXWRITER(workbook_new_opt)(path, options);
}

ORVANE_ON_DEMAND_DEFINITION lxw_error worksheet_write_string(lxw_worksheet* sheet, lxw_row_t row,
                                                             lxw_col_t col, const char* text,
                                                             lxw_format* format) {
  return LIBXLSXWRITER(worksheet_write_string)(sheet, row, col, text, format);
}
