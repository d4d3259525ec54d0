# Helpers every library folder uses, so targets are declared the same way everywhere.

set(SF_ROOT ${CMAKE_SOURCE_DIR})

# Warnings and sanitizers for our own targets only.
function(sf_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(SF_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# sf_add_library(NAME <lib> [TREE] [DEPS ...] [PRIVATE_DEPS ...])
# Builds sf_<lib> (alias sf::<lib>) from src/*.cpp, with include/ public and src/ private.
# TREE: the folder is one tree of sources with their headers beside them (every .cpp outside
# tests/ folders), read as <lib/...>: the build tree publishes the folder under that name, so
# no include path exposes the rest of the repository.
function(sf_add_library)
  cmake_parse_arguments(A "TREE" "NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_TREE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/tests/")
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  if(NOT sources)
    message(STATUS "sf_${A_NAME}: no sources yet, skipped")
    return()
  endif()
  add_library(sf_${A_NAME} STATIC ${sources})
  add_library(sf::${A_NAME} ALIAS sf_${A_NAME})
  if(A_TREE)
    set(root ${CMAKE_BINARY_DIR}/include-trees/${A_NAME})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${A_NAME})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${A_NAME} SYMBOLIC)
    endif()
    target_include_directories(sf_${A_NAME} PUBLIC ${root})
  else()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
      target_include_directories(sf_${A_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_include_directories(sf_${A_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  target_link_libraries(sf_${A_NAME} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(SF_SANITIZE)
    # Consumers link the sanitizer runtime too.
    target_link_options(sf_${A_NAME} INTERFACE -fsanitize=address,undefined)
  endif()
  if(SF_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Coverage for the fuzz targets: without it libFuzzer sees only its harness.
    target_compile_options(sf_${A_NAME} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(sf_${A_NAME} INTERFACE -fsanitize=fuzzer-no-link)
  endif()
  sf_target_options(sf_${A_NAME})
  if(A_TREE)
    sf_header_check(${A_NAME} TREE)
  else()
    sf_header_check(${A_NAME})
  endif()
endfunction()

# Compiles every public header of sf_<lib> in a translation unit of its own (TREE: every
# header of the folder outside tests/, as <lib/...>).
function(sf_header_check lib)
  cmake_parse_arguments(A "TREE" "" "" ${ARGN})
  if(A_TREE)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/.. ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER headers EXCLUDE REGEX "/tests/")
  else()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/include
         ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  endif()
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(h ${headers})
    string(MAKE_C_IDENTIFIER ${h} id)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
    if(NOT EXISTS ${unit})
      file(WRITE ${unit} "#include <${h}>\n")
    endif()
    list(APPEND units ${unit})
  endforeach()
  add_library(sf_${lib}_header_check OBJECT ${units})
  target_link_libraries(sf_${lib}_header_check PRIVATE sf_${lib})
  sf_target_options(sf_${lib}_header_check)
endfunction()

# sf_add_tests(NAME <lib> [DEPS ...])
# One GoogleTest executable per library from tests/*.cpp, labelled with the library's name.
function(sf_add_tests)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources OR NOT TARGET sf_${A_NAME})
    return()
  endif()
  add_executable(sf_${A_NAME}_tests ${sources})
  target_link_libraries(sf_${A_NAME}_tests PRIVATE sf::${A_NAME} ${A_DEPS} GTest::gtest GTest::gmock
                        GTest::gtest_main Threads::Threads)
  # Fixtures shared by several libraries' tests: <sf_test/...>.
  target_include_directories(sf_${A_NAME}_tests PRIVATE ${SF_ROOT}/tests/common)
  target_compile_definitions(sf_${A_NAME}_tests PRIVATE SF_SOURCE_DIR="${SF_ROOT}"
                             SF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  sf_target_options(sf_${A_NAME}_tests)
  include(GoogleTest)
  gtest_discover_tests(sf_${A_NAME}_tests PROPERTIES LABELS ${A_NAME} DISCOVERY_TIMEOUT 60)
endfunction()

# Benchmarks: bench/<lib>/*.cpp becomes the executable sf_bench_<lib>, linked with sf::<lib>,
# Google Benchmark's own main (so no file defines main()) and the programs' allocator.
function(sf_add_bench lib)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${lib}/*.cpp)
  if(NOT sources OR NOT TARGET sf_${lib})
    return()
  endif()
  add_executable(sf_bench_${lib} ${sources})
  target_link_libraries(sf_bench_${lib} PRIVATE sf::${lib} ${ARGN} benchmark::benchmark_main Threads::Threads)
  # The tests' shared fixtures (<sf_test/TempFolder.h>...).
  target_include_directories(sf_bench_${lib} PRIVATE ${SF_ROOT}/tests/common)
  target_compile_definitions(sf_bench_${lib} PRIVATE SF_SOURCE_DIR="${SF_ROOT}"
                             SF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  sf_target_options(sf_bench_${lib})
  sf_use_allocator(sf_bench_${lib} ARGS --benchmark_list_tests)
endfunction()

# sf_add_fuzz(NAME <target> LIBS <libs...> [SEEDS <files...>] [SEED_DIRS <dirs...>] [MAX_LEN <bytes>])
# A libFuzzer target sf_fuzz_<target> from fuzz/<target>.cpp (clang and SF_FUZZ only). Its
# corpus starts as a copy of fuzz/corpus/<target>/ and SEEDS (real files); SEED_DIRS are read
# as they are at run time (files the build makes). ctest runs it briefly as a smoke test;
# scripts/fuzz.sh runs it for longer.
function(sf_add_fuzz)
  cmake_parse_arguments(A "" "NAME;MAX_LEN" "LIBS;SEEDS;SEED_DIRS" ${ARGN})
  if(NOT SF_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  add_executable(sf_fuzz_${A_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${A_NAME}.cpp)
  target_link_libraries(sf_fuzz_${A_NAME} PRIVATE ${A_LIBS})
  target_include_directories(sf_fuzz_${A_NAME} PRIVATE ${SF_ROOT}/tests/common)
  target_compile_definitions(sf_fuzz_${A_NAME} PRIVATE SF_SOURCE_DIR="${SF_ROOT}" SF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  sf_target_options(sf_fuzz_${A_NAME})
  target_compile_options(sf_fuzz_${A_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(sf_fuzz_${A_NAME} PRIVATE -fsanitize=fuzzer)
  # libFuzzer adds what it finds to its first corpus folder: give it a copy, never the sources.
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${A_NAME})
  file(MAKE_DIRECTORY ${corpus})
  file(GLOB own ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${A_NAME}/*)
  if(own OR A_SEEDS)
    file(COPY ${own} ${A_SEEDS} DESTINATION ${corpus})
  endif()
  set_property(GLOBAL APPEND PROPERTY SF_FUZZ_TARGETS "${A_NAME}|${corpus}|${A_MAX_LEN}|${A_SEED_DIRS}")
  add_test(NAME fuzz_${A_NAME} COMMAND sf_fuzz_${A_NAME} -runs=2000 -max_len=${A_MAX_LEN} -timeout=20 ${corpus} ${A_SEED_DIRS})
  set_tests_properties(fuzz_${A_NAME} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()
