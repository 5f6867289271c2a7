# The library as a 32-bit Windows DLL (./dev windows): system libraries only, the runtime
# libraries (libgcc, libstdc++, winpthread) linked in statically so that the DLL needs nothing
# that Windows lacks, the exports __stdcall under their plain names through the .def file, and
# an import library for hosts that link rather than load it.
list(FILTER KVS_SOURCES EXCLUDE REGEX "_linux\\.cpp$")

# nlohmann's JSON is headers only: Debian's copy serves this build too, through a folder that
# holds nothing else (the Linux include folder itself must stay out of a Windows build).
set(_kvs_json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${_kvs_json_include})
file(CREATE_LINK /usr/include/nlohmann ${_kvs_json_include}/nlohmann SYMBOLIC)
add_library(kvs_json INTERFACE)
target_include_directories(kvs_json SYSTEM INTERFACE ${_kvs_json_include})

# comdlg32 and user32: the font dialog of kvscaleGetFontCharset.
set(KVS_WINDOWS_LIBS ws2_32 iphlpapi gdi32 bcrypt comdlg32 user32)

function(kvs_configure target)
  orvane_strict(${target})
  target_include_directories(${target} PUBLIC include PRIVATE src)
  # Windows 7 and later: what the platform layer calls is there. mingw-w64's localtime_r
  # (over localtime_s) is declared when the POSIX thread-safe functions are asked for.
  target_compile_definitions(${target} PRIVATE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                                                UNICODE _UNICODE
                                                _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
  target_link_libraries(${target} PUBLIC kvs_json ${KVS_WINDOWS_LIBS})
endfunction()

# The .def names the 32-bit __stdcall symbols (kvscaleConnect@12); a 64-bit build has one
# calling convention and plain symbols, so it gets the same list without the sizes.
set(KVS_DEF ${CMAKE_CURRENT_SOURCE_DIR}/kvslabelscale.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  file(READ ${KVS_DEF} _kvs_def)
  string(REGEX REPLACE "@[0-9]+" "" _kvs_def "${_kvs_def}")
  set(KVS_DEF ${CMAKE_CURRENT_BINARY_DIR}/kvslabelscale.def)
  file(WRITE ${KVS_DEF} "${_kvs_def}")
endif()

add_library(kvslabelscale SHARED ${KVS_SOURCES} ${KVS_DEF})
kvs_configure(kvslabelscale)
# g++ 12 at -O2/-O3 reports a false -Wrestrict inside std::string's operator+ when a literal is
# prepended to a temporary (GCC bug 105651, fixed in GCC 13); mingw's g++ 12 does so in this one
# file. Only that warning, only there.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set_source_files_properties(src/exports/discounts.cpp PROPERTIES COMPILE_OPTIONS -Wno-restrict)
endif()
set_target_properties(kvslabelscale PROPERTIES
  PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib"
  LINK_DEPENDS ${KVS_DEF})
target_link_options(kvslabelscale PRIVATE -static -Wl,--kill-at)
# The linker's import library would carry the plain names only; hosts' compilers ask for the
# decorated ones (_kvscaleConnect@12). dlltool makes the import library from the .def: decorated
# symbols that import the plain names.
string(REGEX REPLACE "g(cc|\\+\\+)-posix$" "dlltool" KVS_DLLTOOL_NAME ${CMAKE_CXX_COMPILER})
find_program(KVS_DLLTOOL NAMES ${KVS_DLLTOOL_NAME} REQUIRED)
add_custom_command(TARGET kvslabelscale POST_BUILD
  COMMAND ${KVS_DLLTOOL} --kill-at -d ${KVS_DEF}
          -D kvslabelscale.dll -l $<TARGET_LINKER_FILE:kvslabelscale>
  VERBATIM)
install(TARGETS kvslabelscale
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib)
install(FILES include/kvslabelscale.h DESTINATION include)
install(FILES ${KVS_DEF} DESTINATION lib)

if(NOT ORVANE_BUILD_TESTS)
  return()
endif()

# The tests reach the DLL the way hosts do: through its exports.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set_target_properties(kvslabelscale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The simulated scales are the Linux program kvslabelscale_sim_server (built by the Linux
# configure); the Windows programs reach them over loopback.
set(KVS_SIM_SERVER "" CACHE FILEPATH "The Linux kvslabelscale_sim_server the Wine tests talk to")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KVS_WINE /usr/lib/wine/wine64 CACHE STRING "How Windows programs run here")
else()
  set(KVS_WINE wine CACHE STRING "How Windows programs run here")
endif()

add_executable(kvslabelscale_host_load tests/windows/host_load.c)
orvane_strict(kvslabelscale_host_load)
target_include_directories(kvslabelscale_host_load PRIVATE include tests/hosts)
target_link_options(kvslabelscale_host_load PRIVATE -static)

file(GLOB _kvs_wine_tests CONFIGURE_DEPENDS tests/windows/*.cpp)
add_executable(kvslabelscale_wine_tests ${_kvs_wine_tests})
orvane_strict(kvslabelscale_wine_tests)
target_compile_definitions(kvslabelscale_wine_tests PRIVATE _WIN32_WINNT=0x0601 NOMINMAX)
target_include_directories(kvslabelscale_wine_tests PRIVATE src)
target_link_libraries(kvslabelscale_wine_tests PRIVATE kvslabelscale kvs_json gtest gtest_main)
target_link_options(kvslabelscale_wine_tests PRIVATE -static)

# The Windows programs that open windows (the font dialog), run on an X display of their own.
file(GLOB _kvs_wine_display_tests CONFIGURE_DEPENDS tests/windows/on_display/*.cpp)
add_executable(kvslabelscale_wine_display_tests ${_kvs_wine_display_tests})
orvane_strict(kvslabelscale_wine_display_tests)
target_compile_definitions(kvslabelscale_wine_display_tests PRIVATE _WIN32_WINNT=0x0601 NOMINMAX
                                                                    UNICODE _UNICODE)
target_link_libraries(kvslabelscale_wine_display_tests PRIVATE kvslabelscale user32 gtest
                                                               gtest_main)
target_link_options(kvslabelscale_wine_display_tests PRIVATE -static)

# Exports, calling convention and import table, read from the DLL file itself.
string(REGEX REPLACE "g(cc|\\+\\+)-posix$" "objdump" KVS_OBJDUMP_NAME ${CMAKE_CXX_COMPILER})
find_program(KVS_OBJDUMP NAMES ${KVS_OBJDUMP_NAME} REQUIRED)
add_test(NAME windows_dll_file
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_dll.py
          ${KVS_OBJDUMP} $<TARGET_FILE:kvslabelscale> ${KVS_DEF})

# The Windows renderer's glyph cells (GDI), from the drawing sources alone.
add_executable(kvslabelscale_glyph_cells tests/hosts/glyph_cells.cpp src/uCreateFontRaster.cpp
                                         src/platform/glyph_raster_windows.cpp)
kvs_configure(kvslabelscale_glyph_cells)
target_link_options(kvslabelscale_glyph_cells PRIVATE -static)

add_executable(kvslabelscale_plu_host_bench tests/hosts/plu_host_bench.cpp)
orvane_strict(kvslabelscale_plu_host_bench)
target_compile_definitions(kvslabelscale_plu_host_bench PRIVATE _WIN32_WINNT=0x0601)
target_link_libraries(kvslabelscale_plu_host_bench PRIVATE kvslabelscale ws2_32)
target_link_options(kvslabelscale_plu_host_bench PRIVATE -static)

if(KVS_SIM_SERVER)
  separate_arguments(_kvs_wine UNIX_COMMAND "${KVS_WINE}")
  add_test(NAME windows_host_load
    COMMAND ${KVS_SIM_SERVER} ${_kvs_wine} $<TARGET_FILE:kvslabelscale_host_load>)
  # One Wine start for the whole suite.
  add_test(NAME windows_suite
    COMMAND ${KVS_SIM_SERVER} ${_kvs_wine} $<TARGET_FILE:kvslabelscale_wine_tests>)
  # The same face at the same size drawn by FreeType (the Linux program beside the simulator)
  # and by GDI under Wine; Wine's GDI sees the faces fontconfig lists.
  get_filename_component(_kvs_linux_bin ${KVS_SIM_SERVER} DIRECTORY)
  # Once by cell height (where the two systems size a face by different lines of its metrics),
  # once by em height (where only rasterizing and the baseline differ).
  add_test(NAME windows_glyph_cells
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/hosts/compare_glyphs.py
            ${_kvs_linux_bin}/kvslabelscale_glyph_cells "DejaVu Sans" 16 --
            ${_kvs_wine} $<TARGET_FILE:kvslabelscale_glyph_cells> "DejaVu Sans" 16)
  add_test(NAME windows_glyph_cells_em
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/hosts/compare_glyphs.py
            ${_kvs_linux_bin}/kvslabelscale_glyph_cells "DejaVu Sans" 16 em --
            ${_kvs_wine} $<TARGET_FILE:kvslabelscale_glyph_cells> "DejaVu Sans" 16 em)
  # Wine draws windows only on an X server: the dialog's program runs on a display of its own.
  # Wine's desktop process keeps the display of the session that started it, so the program
  # waits for the prefix's Wine server to be gone first (and the display outlives its session).
  find_program(KVS_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
  set(_kvs_wineserver)
  if(KVS_WINESERVER)
    set(_kvs_wineserver --wineserver ${KVS_WINESERVER})
  endif()
  add_test(NAME windows_font_dialog
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/on_display.py ${_kvs_wineserver} --
            ${_kvs_wine} $<TARGET_FILE:kvslabelscale_wine_display_tests>)
  set(_kvs_wine_tests windows_host_load windows_suite windows_glyph_cells windows_glyph_cells_em
                      windows_font_dialog)
  set_tests_properties(${_kvs_wine_tests} PROPERTIES
    TIMEOUT 900 WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # A Wine session that another test starts during the dialog's run would share its desktop:
  # one Wine test at a time. Each simulator run also points the prefix's COM9 at its own serial
  # line.
  set_tests_properties(${_kvs_wine_tests} PROPERTIES RESOURCE_LOCK wine_session)
  set_tests_properties(windows_host_load windows_suite PROPERTIES
    RESOURCE_LOCK "wine_com9;wine_session")
endif()
