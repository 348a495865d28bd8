# Included by the main build: builds fuzz/ with clang when clang++ and its
# libFuzzer runtime are installed, and registers one test per fuzz target that
# runs it for a short fixed time over seed folders read where they lie.
find_program(LIROVEL_CLANGXX NAMES clang++)
if(NOT LIROVEL_CLANGXX)
  message(STATUS "clang++ not found: the fuzz tests are left out")
  return()
endif()
set(probe ${CMAKE_BINARY_DIR}/fuzz-probe/probe.cpp)
file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
execute_process(COMMAND ${LIROVEL_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${CMAKE_BINARY_DIR}/fuzz-probe/probe
                RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_result EQUAL 0)
  message(STATUS "clang++ cannot build libFuzzer programs here: the fuzz tests are left out")
  return()
endif()

set(LIROVEL_FUZZ_JOBS 4 CACHE STRING "Parallel jobs for building the fuzz targets")
set(LIROVEL_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz test runs")
include(ExternalProject)
ExternalProject_Add(fuzz_targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${LIROVEL_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DLIROVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${LIROVEL_FUZZ_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# lirovel_add_fuzz_test(NAME seed-folder…): runs fuzz_NAME; new inputs go to a
# fresh folder of the build tree, never into the seed folders.
function(lirovel_add_fuzz_test name)
  add_test(NAME fuzz_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run_fuzzer.sh ${CMAKE_BINARY_DIR}/fuzz/fuzz_${name}
                   ${CMAKE_BINARY_DIR}/fuzz/runs/${name} ${LIROVEL_FUZZ_SECONDS} ${ARGN})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

get_filename_component(fuzz_corpus ${CMAKE_SOURCE_DIR}/../shared/corpus ABSOLUTE)
lirovel_add_fuzz_test(musicxml ${fuzz_corpus}/musicxml-test-suite/xmlFiles ${CMAKE_SOURCE_DIR}/tests/fixtures/notation)
lirovel_add_fuzz_test(braille ${fuzz_corpus}/musicxml-test-suite/xmlFiles ${CMAKE_SOURCE_DIR}/tests/fixtures/notation)
lirovel_add_fuzz_test(midi ${fuzz_corpus}/midi-test-files/midi)
