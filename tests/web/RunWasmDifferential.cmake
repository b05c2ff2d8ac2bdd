# Writes the random cases with the native reference's results, then replays them under node.
execute_process(COMMAND ${CASES} ${FILE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wasm-cases failed")
endif()
execute_process(COMMAND ${NODE} ${RUNNER} ${GLUE} ${WASM} ${FILE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the WebAssembly engine differs from the native reference")
endif()
