# Included by tests/CMakeLists.txt in the normal build: builds this source tree a second time with
# clang and -DTEOCHEW_BUILD_FUZZ=ON into <build>/fuzz, and adds a ctest test per fuzzer that runs
# it for a short, bounded time from the seed corpora and the kept regression inputs, failing on
# any finding. Without a clang that can build a libFuzzer program, no fuzz test is added.

option(TEOCHEW_FUZZ_TESTS "Build the libFuzzer targets with clang and run each for a short time in ctest" ON)
set(TEOCHEW_FUZZ_SECONDS 45 CACHE STRING "How long ctest runs each fuzzer, in seconds")

# A clang that works is remembered; one that is missing or lacks libFuzzer is looked for again at
# the next configure, so installing it later is enough.
if(TEOCHEW_FUZZ_TESTS AND NOT TEOCHEW_FUZZ_CLANG_WORKS)
  find_program(TEOCHEW_FUZZ_CLANG NAMES clang clang-14)
  find_program(TEOCHEW_FUZZ_CLANGXX NAMES clang++ clang++-14)
  set(works OFF)
  if(TEOCHEW_FUZZ_CLANG AND TEOCHEW_FUZZ_CLANGXX)
    set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz-probe)
    file(WRITE ${probe_dir}/probe.cpp
      "#include <cstddef>\n#include <cstdint>\n"
      "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${TEOCHEW_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(works ON)
    endif()
  endif()
  if(works)
    set(TEOCHEW_FUZZ_CLANG_WORKS ON CACHE INTERNAL "clang builds libFuzzer programs with ASan and UBSan")
  else()
    message(STATUS "No clang with libFuzzer (packages clang, libclang-rt-dev): the fuzz tests are left out")
  endif()
endif()

if(TEOCHEW_FUZZ_TESTS AND TEOCHEW_FUZZ_CLANG_WORKS)
  include(ExternalProject)
  set(fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(teochew_fuzzers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS
      -DCMAKE_C_COMPILER=${TEOCHEW_FUZZ_CLANG}
      -DCMAKE_CXX_COMPILER=${TEOCHEW_FUZZ_CLANGXX}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DTEOCHEW_BUILD_FUZZ=ON
      -DTEOCHEW_BUILD_APP=OFF
      -DTEOCHEW_BUILD_TESTS=OFF
      -DTEOCHEW_BUILD_BENCH=OFF
    INSTALL_COMMAND ""
    # The outer build cannot see which sources changed; the inner build decides, quickly.
    BUILD_ALWAYS ON)

  # Seconds a single input may take before it counts as a hang. An Access input may make the
  # reading process spin until its CPU limit, which fuzz_access sets to two seconds.
  set(fuzz_input_timeout_fuzz_tsv 10)
  set(fuzz_input_timeout_fuzz_engine 10)
  set(fuzz_input_timeout_fuzz_protocol 10)
  set(fuzz_input_timeout_fuzz_compiled 10)
  set(fuzz_input_timeout_fuzz_access 30)
  set(fuzzers fuzz_tsv fuzz_engine fuzz_protocol fuzz_compiled)
  if(LIBMDB_FOUND)
    list(APPEND fuzzers fuzz_access)
  endif()
  foreach(fuzzer IN LISTS fuzzers)
    add_test(NAME ${fuzzer}
      COMMAND ${CMAKE_COMMAND}
        -DFUZZER=${fuzz_build}/bin/${fuzzer}
        -DWORK=${fuzz_build}/runs/${fuzzer}
        -DSEEDS=${fuzz_build}/seeds/${fuzzer}
        -DREGRESSIONS=${CMAKE_CURRENT_LIST_DIR}/regressions/${fuzzer}
        -DSECONDS=${TEOCHEW_FUZZ_SECONDS}
        -DINPUT_TIMEOUT=${fuzz_input_timeout_${fuzzer}}
        -P ${CMAKE_CURRENT_LIST_DIR}/RunFuzzer.cmake)
    math(EXPR fuzz_test_timeout "${TEOCHEW_FUZZ_SECONDS} + 4 * ${fuzz_input_timeout_${fuzzer}} + 60")
    set_tests_properties(${fuzzer} PROPERTIES LABELS fuzz TIMEOUT ${fuzz_test_timeout})
  endforeach()
endif()
