# Checks that a built program's allocation functions all resolve to the chosen allocator, for
# every library the process loads: runs it with the dynamic linker's binding trace, every
# symbol bound at start.
#   cmake -DPROGRAM=<file> -DLIBRARY=<lib name, e.g. libmimalloc> [-DARGS=<a;b>] -P CheckAllocator.cmake
if(NOT PROGRAM OR NOT LIBRARY)
  message(FATAL_ERROR "CheckAllocator: PROGRAM and LIBRARY are required")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=bindings LD_BIND_NOW=1 ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE trace TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${status})")
endif()
string(REGEX MATCHALL "binding file [^\n]* to [^\n]*: normal symbol `(malloc|calloc|realloc|free|posix_memalign|aligned_alloc)'"
       bindings "${trace}")
list(LENGTH bindings count)
set(wrong "")
set(seen_malloc FALSE)
foreach(line IN LISTS bindings)
  string(REGEX REPLACE "^binding file [^ ]* \\[[0-9]+\\] to ([^ ]*) .*$" "\\1" provider "${line}")
  get_filename_component(provider_name "${provider}" NAME)
  if(NOT provider_name MATCHES "^${LIBRARY}\\.so")
    string(APPEND wrong "  ${line}\n")
  endif()
  if(line MATCHES "`malloc'$")
    set(seen_malloc TRUE)
  endif()
endforeach()
if(NOT seen_malloc)
  message(FATAL_ERROR "${PROGRAM}: no binding of malloc in the trace (${count} allocation bindings)")
endif()
if(wrong)
  message(FATAL_ERROR "${PROGRAM}: allocation functions not bound to ${LIBRARY}:\n${wrong}")
endif()
message(STATUS "${PROGRAM}: ${count} allocation bindings, all to ${LIBRARY}")
