# Runs one libFuzzer program for ctest:
#   cmake -DFUZZER=<program> -DWORK=<folder> -DSEEDS=<folder> -DREGRESSIONS=<folder>
#         -DSECONDS=<n> -DINPUT_TIMEOUT=<n> -P RunFuzzer.cmake
# First every kept regression input once, then fuzzing for SECONDS from a fresh corpus that starts
# from the seeds and the regression inputs. Fails on any finding (a crash, a sanitizer report, an
# input slower than INPUT_TIMEOUT seconds, memory past 2 GB) and shows the end of the fuzzer's log
# and where it saved the input.
foreach(var FUZZER WORK SEEDS REGRESSIONS SECONDS INPUT_TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzzer.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${FUZZER})
  message(FATAL_ERROR "${FUZZER} is missing: build the project first")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings ${WORK}/tmp)
# Temporary files (fuzz_access writes each input to one) stay in WORK, which the next run clears,
# even when a finding stops the fuzzer before it can remove them.
set(run ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${FUZZER})
set(common_options
  -timeout=${INPUT_TIMEOUT} -rss_limit_mb=2048 -print_funcs=0
  -artifact_prefix=${WORK}/findings/)

function(fail log what)
  file(READ ${log} content)
  string(LENGTH "${content}" length)
  if(length GREATER 8000)
    math(EXPR from "${length} - 8000")
    string(SUBSTRING "${content}" ${from} -1 content)
    set(content "...${content}")
  endif()
  message(NOTICE "${content}")
  file(GLOB findings ${WORK}/findings/*)
  message(FATAL_ERROR "${what}. Saved inputs: ${findings}. Full log: ${log}")
endfunction()

file(GLOB regressions ${REGRESSIONS}/*)
if(regressions)
  list(LENGTH regressions n)
  execute_process(COMMAND ${run} ${common_options} ${regressions}
    RESULT_VARIABLE result OUTPUT_FILE ${WORK}/regressions.log ERROR_FILE ${WORK}/regressions.log)
  if(NOT result EQUAL 0)
    fail(${WORK}/regressions.log "A kept regression input fails again")
  endif()
  message(STATUS "${n} regression inputs pass")
else()
  set(REGRESSIONS "")
endif()

execute_process(
  COMMAND ${run} ${WORK}/corpus ${SEEDS} ${REGRESSIONS} ${common_options}
    -max_total_time=${SECONDS} -print_final_stats=1
  RESULT_VARIABLE result OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log)
if(NOT result EQUAL 0)
  fail(${WORK}/fuzz.log "The fuzzer found a fault (exit ${result})")
endif()
file(STRINGS ${WORK}/fuzz.log done REGEX "^Done [0-9]+ runs")
file(STRINGS ${WORK}/fuzz.log coverage REGEX "^#[0-9]+.*DONE")
message(STATUS "${done} ${coverage}")
