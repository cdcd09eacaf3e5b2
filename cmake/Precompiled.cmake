# Precompiled headers. Every source parses much the same standard library and fmt headers, and
# every test file gtest and gmock as well: parsed once a build here, into a header that each
# target of the same kind loads instead (REUSE_FROM). A precompiled header only fits files
# compiled with the flags it was made with, so there is one per kind: the product code (with the
# tools and fuzz targets), the test programs (their bodies' own optimisation level and coverage)
# and the benchmarks. Only outside headers go in: which of the project's headers a file includes
# stays its own, and scripts/lint parses every product file without them, so a missing #include
# of a standard header still fails there. Position-independent targets (the window module and
# what it links) keep plain headers. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.

set(VELQOR_PCH_PRODUCT_HEADERS
  <algorithm> <array> <charconv> <cstddef> <cstdint> <cstring> <filesystem> <functional> <map>
  <memory> <optional> <span> <string> <string_view> <system_error> <unordered_map>
  <unordered_set> <utility> <variant> <vector> <fmt/format.h>)

# The kinds' owners: an empty source each, compiled with its kind's flags. Every target that loads
# one compiles with -pthread (RE2's and gtest's flags), which defines a macro of its own.
set(VELQOR_PCH_STUB ${CMAKE_BINARY_DIR}/velqor_pch_stub.cpp)
if(NOT EXISTS ${VELQOR_PCH_STUB})
  file(WRITE ${VELQOR_PCH_STUB} "// Holds the precompiled header of its target (cmake/Precompiled.cmake).\n")
endif()

add_library(velqor_pch_product OBJECT ${VELQOR_PCH_STUB})
target_link_libraries(velqor_pch_product PRIVATE fmt::fmt)
target_compile_options(velqor_pch_product PRIVATE -pthread)
target_precompile_headers(velqor_pch_product PRIVATE ${VELQOR_PCH_PRODUCT_HEADERS})

add_library(velqor_pch_test OBJECT ${VELQOR_PCH_STUB})
target_compile_options(velqor_pch_test PRIVATE ${VELQOR_TEST_BODY_OPTIONS})
target_link_libraries(velqor_pch_test PRIVATE fmt::fmt GTest::gtest GTest::gmock)
target_compile_options(velqor_pch_test PRIVATE -pthread)
target_precompile_headers(velqor_pch_test PRIVATE ${VELQOR_PCH_PRODUCT_HEADERS}
  <chrono> <fstream> <set> <sstream> <thread> <gtest/gtest.h> <gmock/gmock.h>)

if(VELQOR_BENCH)
  add_library(velqor_pch_bench OBJECT ${VELQOR_PCH_STUB})
  target_link_libraries(velqor_pch_bench PRIVATE fmt::fmt benchmark::benchmark)
  target_compile_options(velqor_pch_bench PRIVATE -pthread)
  target_precompile_headers(velqor_pch_bench PRIVATE ${VELQOR_PCH_PRODUCT_HEADERS}
    <benchmark/benchmark.h>)
endif()

# velqor_precompiled(<target> product|test|bench): the target loads that kind's header.
function(velqor_precompiled target kind)
  if(TARGET velqor_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM velqor_pch_${kind})
  endif()
endfunction()

# velqor_plain_headers(<source>...): sources, of the calling folder's targets, that parse their
# headers themselves (a test file then leaves its unity build), with GCC only: its precompiled
# headers change how it inlines, and so what its flow warnings see. GCC 12 reports a false
# -Warray-bounds in std::string's operator+ in some files only with them; such a file goes here.
function(velqor_plain_headers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
