# Shared compile settings for every target of the project.
add_library(kelvarine_warnings INTERFACE)
target_compile_options(kelvarine_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<BOOL:${KELVARINE_WERROR}>:-Werror>
  # GCC 12 at -O3 reports string concatenations in libstdc++ as overlapping
  # copies (a false -Wrestrict, fixed in GCC 13) and strings inside
  # aggregate-initialised tables as maybe uninitialised: kept as warnings there.
  $<$<AND:$<BOOL:${KELVARINE_WERROR}>,$<CONFIG:Release>,$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict;-Wno-error=maybe-uninitialized>)

# kelvarine_module(<name> SOURCES ... [DEPS ...])
# One static library per package under src/, named kv_<name>; headers are
# included as "<name>/<file>.h" from src/.
function(kelvarine_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(kv_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kv_${name} PUBLIC ${ARG_DEPS} PRIVATE kelvarine_warnings)
endfunction()

# kelvarine_test(<name> SOURCES ... DEPS ...)
function(kelvarine_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main kelvarine_warnings)
  # Cross-built tests run under Wine and carry the label "windows".
  if(CMAKE_CROSSCOMPILING AND WIN32)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS windows)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  endif()
endfunction()

# kelvarine_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program in bench/.
function(kelvarine_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark kelvarine_warnings)
endfunction()
