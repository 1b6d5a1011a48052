# Runs SCRIPT with --record, replays the recording, and compares the two traces.
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${PROGRAM} sim ${SCRIPT} --content ${CONTENT} --trace ${WORK}/first.jsonl
                        --record ${WORK}/recorded.sim RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the first run failed (${code})")
endif()
execute_process(COMMAND ${PROGRAM} sim ${WORK}/recorded.sim --content ${CONTENT}
                        --trace ${WORK}/replay.jsonl RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the replay failed (${code})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first.jsonl ${WORK}/replay.jsonl
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the replay's trace differs: see ${WORK}")
endif()
