// libzip as the patch archive reader calls it, opened on the first call.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "on_demand/library.h"

// The header's own marking would export the definitions below from the program.
#define ZIP_EXTERN ORVANE_ON_DEMAND_DEFINITION
#include <zip.h>

namespace {

// These are all the libzip functions the patch archive reader may call. Each LIBZIP(name) resolves
// its position at compile time, and the first call resolves every entry at once.
constexpr std::array kNames = {
    "zip_discard",       "zip_error_fini",  "zip_error_init_with_code",
    "zip_error_strerror", "zip_fclose",     "zip_file_get_external_attributes",
    "zip_file_strerror", "zip_fopen_index", "zip_fread",
    "zip_get_num_entries", "zip_open",      "zip_stat_index",
    "zip_stat_init",     "zip_strerror"};

}  // namespace

// The resulting pointer has the type of zip.h's declaration of name, so arguments are checked as
// for a direct call.
#define LIBZIP(name) ORVANE_ON_DEMAND(on_demand::libzip(), kNames, name)

// This is constructed on the first forwarded call. A failed open throws LibraryUnavailable, and
// the next call tries again.
on_demand::Library& on_demand::libzip() {
  static Library library(ORVANE_LIBZIP_SONAME, {kNames.begin(), kNames.end()});
  return library;
}

// These definitions carry no visibility marking of their own. They get hidden visibility from
// their zip.h declarations, which ZIP_EXTERN marks.
void zip_discard(zip_t* archive) { LIBZIP(zip_discard)(archive); }

void zip_error_fini(zip_error_t* error) { LIBZIP(zip_error_fini)(error); }

void zip_error_init_with_code(zip_error_t* error, int code) {
  LIBZIP(zip_error_init_with_code)(error, code);
}

const char* zip_error_strerror(zip_error_t* error) { return LIBZIP(zip_error_strerror)(error); }

int zip_fclose(zip_file_t* file) { return LIBZIP(zip_fclose)(file); }

int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags,
                                     zip_uint8_t* opsys, zip_uint32_t* attributes) {
  return LIBZIP(zip_file_get_external_attributes)(archive, index, flags, opsys, attributes);
}

const char* zip_file_strerror(zip_file_t* file) { return LIBZIP(zip_file_strerror)(file); }

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return LIBZIP(zip_fopen_index)(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
  return LIBZIP(zip_fread)(file, buffer, size);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  return LIBZIP(zip_get_num_entries)(archive, flags);
}

// If the library cannot be loaded, this throws before libzip runs, so *error is not written.
zip_t* zip_open(const char* path, int flags, int* error) {
  return LIBZIP(zip_open)(path, flags, error);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  return LIBZIP(zip_stat_index)(archive, index, flags, stat);
}

void zip_stat_init(zip_stat_t* stat) { LIBZIP(zip_stat_init)(stat); }

const char* zip_strerror(zip_t* archive) { return LIBZIP(zip_strerror)(archive); }
