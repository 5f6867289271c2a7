# Installs the library into a fresh folder, builds a C host against that copy through
# pkg-config, and runs it against the simulated scales.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component kvslabelscale
                        --prefix ${prefix}
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

file(GLOB libs ${prefix}/lib*/libkvslabelscale.so*)
list(LENGTH libs n)
if(n LESS 3)
  message(FATAL_ERROR "expected the library, its SONAME link and the development link: ${libs}")
endif()
file(GLOB pc ${prefix}/lib*/pkgconfig/kvslabelscale.pc)
if(NOT pc OR NOT EXISTS ${prefix}/include/kvslabelscale.h)
  message(FATAL_ERROR "kvslabelscale.pc or kvslabelscale.h was not installed")
endif()
get_filename_component(pcdir ${pc} DIRECTORY)

get_filename_component(libdir ${pc} DIRECTORY)
get_filename_component(libdir ${libdir} DIRECTORY)
execute_process(COMMAND objdump -p ${libdir}/libkvslabelscale.so.1
                OUTPUT_VARIABLE dyn RESULT_VARIABLE r)
if(NOT dyn MATCHES "SONAME +libkvslabelscale\\.so\\.1")
  message(FATAL_ERROR "libkvslabelscale.so has no SONAME libkvslabelscale.so.1")
endif()

set(ENV{PKG_CONFIG_PATH} ${pcdir})
execute_process(COMMAND pkg-config --cflags --libs kvslabelscale
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know kvslabelscale")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(extra)
if(SANITIZE)
  # The installed copy of a sanitized build needs the sanitizer runtime in the host.
  set(extra -fsanitize=address,undefined)
endif()
get_filename_component(srcdir ${HOST_SOURCE} DIRECTORY)
execute_process(COMMAND ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${extra} -I${srcdir}
                        ${HOST_SOURCE} ${flags} -o ${WORK_DIR}/host
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the host did not build against the installed library")
endif()

# The host finds the installed copy, not the build tree's.
set(ENV{LD_LIBRARY_PATH} ${libdir})
execute_process(COMMAND ${SIM_SERVER} ${WORK_DIR}/host RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the host failed against the installed library")
endif()
