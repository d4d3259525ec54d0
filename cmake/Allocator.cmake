# The memory allocator of the shipped programs and the benchmarks that measure them:
# SF_ALLOCATOR is mimalloc, jemalloc or system (glibc's). The sanitizers bring allocators of
# their own, so a sanitized build always uses the system one; the tests and the fuzz targets
# stay on it too. sf_use_allocator(<target>) links the chosen one into an executable.
# jemalloc is the default: measured against glibc's allocator and mimalloc on the server's
# benchmarks, it cost the least CPU per login and purchase (the storage worker and the logic
# thread free much of what other threads allocated), and no more per Socket.IO round trip or
# relayed message.

set(SF_ALLOCATOR "jemalloc" CACHE STRING "Memory allocator of the programs and benchmarks: mimalloc, jemalloc or system")
set_property(CACHE SF_ALLOCATOR PROPERTY STRINGS mimalloc jemalloc system)
if(NOT SF_ALLOCATOR MATCHES "^(mimalloc|jemalloc|system)$")
  message(FATAL_ERROR "SF_ALLOCATOR must be mimalloc, jemalloc or system, not '${SF_ALLOCATOR}'")
endif()

set(SF_ALLOCATOR_USED ${SF_ALLOCATOR})
if(SF_SANITIZE AND NOT SF_ALLOCATOR_USED STREQUAL "system")
  message(STATUS "SF_ALLOCATOR: ${SF_ALLOCATOR} replaced by system under SF_SANITIZE")
  set(SF_ALLOCATOR_USED system)
endif()

set(SF_ALLOCATOR_LIBRARY "")
if(SF_ALLOCATOR_USED STREQUAL "mimalloc")
  find_package(mimalloc 2.0 CONFIG QUIET)
  if(NOT TARGET mimalloc)
    message(FATAL_ERROR "SF_ALLOCATOR=mimalloc needs the Debian package libmimalloc-dev, "
                        "or configure with -DSF_ALLOCATOR=system")
  endif()
  set(SF_ALLOCATOR_LIBRARY mimalloc)
elseif(SF_ALLOCATOR_USED STREQUAL "jemalloc")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(SF_JEMALLOC QUIET IMPORTED_TARGET jemalloc)
  endif()
  if(NOT TARGET PkgConfig::SF_JEMALLOC)
    message(FATAL_ERROR "SF_ALLOCATOR=jemalloc needs the Debian package libjemalloc-dev, "
                        "or configure with -DSF_ALLOCATOR=system")
  endif()
  set(SF_ALLOCATOR_LIBRARY PkgConfig::SF_JEMALLOC)
endif()
message(STATUS "Allocator of the programs and benchmarks: ${SF_ALLOCATOR_USED}")

# Links the chosen allocator into an executable, so that malloc, free and operator new (which
# calls malloc) of the whole process, every shared library included, resolve to it: the
# dynamic linker takes the first definition in the executable's list of needed libraries, and
# glibc comes last. --no-as-needed keeps it on that list although nothing names it directly.
# A test (label "allocator") runs the program with ARGS and checks every binding.
# sf_use_allocator(<target> ARGS <arguments that make it start and exit at once>)
function(sf_use_allocator target)
  cmake_parse_arguments(A "" "" "ARGS" ${ARGN})
  if(NOT SF_ALLOCATOR_LIBRARY)
    return()
  endif()
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${SF_ALLOCATOR_LIBRARY}
                        "-Wl,--pop-state")
  add_test(NAME allocator_${target}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DLIBRARY=lib${SF_ALLOCATOR_USED}
                   "-DARGS=${A_ARGS}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckAllocator.cmake)
  set_tests_properties(allocator_${target} PROPERTIES LABELS allocator TIMEOUT 180)
endfunction()
