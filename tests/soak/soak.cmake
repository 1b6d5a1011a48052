# Runs the soak bot for FRAMES frames with SEED and checks its trace:
#   cmake -DPROGRAM=pieces -DCHECK=soak_check -DCONTENT=content -DSEED=1 -DFRAMES=20000
#         -DALLOW=allowed_errors.txt -DWORK=dir [-DNO_MEMORY=ON] -P soak.cmake
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/soak.sim" "# written by tests/soak/soak.cmake\nprefs clear\nbot ${SEED} ${FRAMES}\nstats\n")
execute_process(COMMAND "${PROGRAM}" sim "${WORK}/soak.sim" --content "${CONTENT}"
                        --trace "${WORK}/trace.jsonl"
                RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "pieces sim ended with ${code}: ${err}")
endif()
set(memory)
if(NO_MEMORY)
  set(memory --no-memory)
endif()
execute_process(COMMAND "${CHECK}" "${WORK}/trace.jsonl" "${ALLOW}" ${memory} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the soak checks failed (trace: ${WORK}/trace.jsonl)")
endif()

# With REPLAY: the run was recorded too, and the recording must replay to the same trace
# (the bot's own stats lines aside).
if(REPLAY)
  execute_process(COMMAND "${PROGRAM}" sim "${WORK}/soak.sim" --content "${CONTENT}"
                          --trace "${WORK}/first.jsonl" --record "${WORK}/recorded.sim"
                  RESULT_VARIABLE code)
  execute_process(COMMAND "${PROGRAM}" sim "${WORK}/recorded.sim" --content "${CONTENT}"
                          --trace "${WORK}/replay.jsonl" RESULT_VARIABLE replayCode)
  if(NOT code EQUAL 0 OR NOT replayCode EQUAL 0)
    message(FATAL_ERROR "the recorded bot run or its replay failed (${code}, ${replayCode})")
  endif()
  file(STRINGS "${WORK}/first.jsonl" first)
  file(STRINGS "${WORK}/replay.jsonl" replay)
  list(FILTER first EXCLUDE REGEX "\"kind\":\"stats\"")
  list(FILTER replay EXCLUDE REGEX "\"kind\":\"stats\"")
  if(NOT first STREQUAL replay)
    message(FATAL_ERROR "the recording of the bot run does not replay to the same trace")
  endif()
endif()
