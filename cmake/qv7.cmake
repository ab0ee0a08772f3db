# qv7_add_library(<folder> [DEPS targets...])
# One static library per src/ folder, named qv7_<folder>, built from every
# .cpp in the folder. Includes are written from src/ ("core/result.h").
function(qv7_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder with headers only so far still gives its dependents the include
    # path and its own dependencies.
    add_library(qv7_${folder} INTERFACE)
    target_include_directories(qv7_${folder} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv7_${folder} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(qv7_${folder} STATIC ${sources})
  target_include_directories(qv7_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qv7_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# qv7_add_program(<name> [DEPS targets...]): a tool built from every .cpp
# in the current folder.
function(qv7_add_program name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# qv7_lighten_test_code(<target>): a test program spends its run time in the
# libraries it links, which keep the build's optimisation; its own code is
# mostly assertion macros and tables, where the optimiser costs compile time
# and buys nothing. Release test programs compile at -Og (GCC's cheapest
# level that still inlines: a fifth less than -O1 on the world tests, less
# than -O0 too, whose bulky code costs more to emit). The sanitizer build's
# test programs compile at -O0, which halves clang's work on them against
# -O1 (the instrumented code is what -O1 spends its time on) and adds little
# to their run, spent in the libraries.
function(qv7_lighten_test_code target)
  if(QV7_SANITIZE)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      target_compile_options(${target} PRIVATE -O0)
    endif()
  elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()

# Each CTest test is a process of its own, and under the sanitizers a
# process start (shadow memory, the runtime's set-up, the fixtures every test
# program builds) costs far more than most tests: run one by one, the tests
# spent six times the CPU of the same tests run by their programs. So CTest
# runs each program in a few shards (GoogleTest's own sharding: every test
# runs once, in one of the shards), enough to keep the cores busy.
# 0 registers every test on its own, for `ctest -R <test>` while iterating.
set(QV7_TEST_SHARDS 4 CACHE STRING "CTest tests per test program (GoogleTest shards); 0: one per test")

# qv7_add_test_suite(<folder> [DEPS targets...] [HELPERS sub-folders...]):
# one GoogleTest program per tests/ folder (sub-folders included), named
# tests_<folder>, registered with CTest as QV7_TEST_SHARDS shards named
# tests_<folder>.<i>, or test by test. A folder without tests yet adds
# nothing. The HELPERS sub-folders hold programs the tests start, built by
# their own CMakeLists.txt and left out of the test program.
function(qv7_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS;HELPERS" ${ARGN})
  file(GLOB_RECURSE sources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(helper ${ARG_HELPERS})
    list(FILTER sources EXCLUDE REGEX "^${helper}/")
    add_subdirectory(${helper})
  endforeach()
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  if(NOT sources)
    return()
  endif()
  add_executable(tests_${folder} ${sources})
  target_include_directories(tests_${folder} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(tests_${folder} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  qv7_lighten_test_code(tests_${folder})
  # Test programs batch twice the libraries' sources: each batch re-reads
  # the same GoogleTest and project headers, and a test file's edit
  # rebuilds only its own program. Libraries keep small batches so an edit
  # under src/ stays a quick rebuild.
  set_target_properties(tests_${folder} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QV7_UNITY_TEST_BATCH})
  qv7_reuse_headers(tests_${folder} tests)
  target_compile_definitions(tests_${folder} PRIVATE
    QV7_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV7_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(QV7_TEST_SHARDS GREATER 0)
    math(EXPR last_shard "${QV7_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      # Brief output: a failing shard prints its failures and the summary.
      add_test(NAME tests_${folder}.${shard} COMMAND tests_${folder} --gtest_brief=1)
      set_tests_properties(tests_${folder}.${shard} PROPERTIES ENVIRONMENT
        "QV7_BINARY_DIR=${PROJECT_BINARY_DIR};GTEST_TOTAL_SHARDS=${QV7_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(tests_${folder} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QV7_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()

# Shared precompiled headers. Test programs and fuzz targets spend much of
# their compile time parsing the same headers (GoogleTest, {fmt}, the
# standard library, the project's runtime and world headers), once per
# translation unit. Each group below parses them once per build, in a small
# donor target, and its members reuse the result. A precompiled header is
# only valid with the flags it was made with (clang checks the optimisation
# level and the sanitizer set), so a group's donor is compiled as its
# members are. Only clang's pay: it reads a precompiled header lazily, while
# GCC loads its whole file (over 200 MB here) into every unit, which costs
# about what the parsing saved. -DQV7_PCH=OFF turns them off, for checking
# that every file includes what it uses.
set(QV7_PCH_STD_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <fstream>
  <functional> <limits> <map> <memory> <optional> <set> <span> <sstream>
  <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <fmt/format.h>)
# The runtime and world headers that most tests and fuzz targets include (directly or through the world kit).
set(QV7_PCH_PROJECT_HEADERS
  <package/set.h> <script/vm.h> <script/state.h> <world/lib/world.h>
  <support/world_kit/world_kit.h>)

# qv7_add_header_donor(<group> HEADERS <headers...> [DEPS <targets...>]
#                      [OPTIONS <compile options...>]): the target that
# compiles group <group>'s precompiled headers, with its members' include
# folders, usage requirements (DEPS) and compile options.
function(qv7_add_header_donor group)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS;OPTIONS" ${ARGN})
  if(NOT QV7_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(donor qv7_pch_${group})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${donor}.cpp
    CONTENT "// Compiles the precompiled headers the ${group} share.\n")
  add_library(${donor} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${donor}.cpp)
  target_include_directories(${donor} PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${donor} PRIVATE ${ARG_DEPS})
  target_compile_options(${donor} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${donor} PRIVATE ${ARG_HEADERS})
endfunction()

# qv7_reuse_headers(<target> <group>): <target> uses group <group>'s
# precompiled headers.
function(qv7_reuse_headers target group)
  if(TARGET qv7_pch_${group})
    target_precompile_headers(${target} REUSE_FROM qv7_pch_${group})
  endif()
endfunction()
