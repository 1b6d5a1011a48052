# Runs the storm over the levels of one game and judges the result:
#   cmake -DPROGRAM=pieces -DCONTENT=content -DGAME=hexblast -DSEED=1 -DFRAMES=1500
#         -DKNOWN_BROKEN=ON|OFF -DWORK=dir [-DREPLAY=ON] -P storm.cmake
# A game not known broken must come through clean. A known broken one must break an
# invariant (the lines are printed); once it comes through clean its faults are fixed, and it
# is taken off PIECES_STORM_KNOWN_BROKEN in tests/storm/CMakeLists.txt.
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/storm.sim" "# written by tests/storm/storm.cmake\nstorm ${SEED} ${FRAMES} ${GAME}\n")
execute_process(COMMAND "${PROGRAM}" sim "${WORK}/storm.sim" --content "${CONTENT}"
                        --trace "${WORK}/trace.jsonl" --record "${WORK}/recorded.sim"
                RESULT_VARIABLE code ERROR_VARIABLE err)
file(STRINGS "${WORK}/trace.jsonl" broken REGEX "\"kind\":\"storm\",\"event\":\"broken\"")
file(STRINGS "${WORK}/trace.jsonl" levels REGEX "\"kind\":\"storm\",\"event\":\"level\"")
list(LENGTH levels levelCount)
if(levelCount EQUAL 0)
  message(FATAL_ERROR "the storm played no level of ${GAME} (exit ${code}): ${err}")
endif()
foreach(line IN LISTS broken)
  message(STATUS "${line}")
endforeach()
if(code EQUAL 0 AND NOT KNOWN_BROKEN)
  message(STATUS "${GAME}: ${levelCount} levels, no invariant broke")
elseif(code EQUAL 0)
  message(FATAL_ERROR "${GAME}: no invariant broke on its ${levelCount} levels, so its known "
                      "faults look fixed: take ${GAME} off PIECES_STORM_KNOWN_BROKEN in "
                      "tests/storm/CMakeLists.txt")
elseif(code EQUAL 1 AND broken AND KNOWN_BROKEN)
  message(STATUS "${GAME} is known broken; the storm still finds it (lines above)")
elseif(code EQUAL 1 AND broken)
  message(FATAL_ERROR "${GAME}: an invariant broke (lines above; trace ${WORK}/trace.jsonl, "
                      "replay ${WORK}/recorded.sim): ${err}")
else()
  message(FATAL_ERROR "${GAME}: the storm could not run (exit ${code}): ${err}")
endif()

# With REPLAY: the recording of the run replays to the same trace, the storm's own lines aside.
if(REPLAY)
  execute_process(COMMAND "${PROGRAM}" sim "${WORK}/recorded.sim" --content "${CONTENT}"
                          --trace "${WORK}/replay.jsonl" RESULT_VARIABLE replayCode)
  if(NOT replayCode EQUAL 0)
    message(FATAL_ERROR "the recording of the storm does not replay (exit ${replayCode})")
  endif()
  file(STRINGS "${WORK}/trace.jsonl" first)
  file(STRINGS "${WORK}/replay.jsonl" replay)
  list(FILTER first EXCLUDE REGEX "\"kind\":\"storm\"")
  list(FILTER replay EXCLUDE REGEX "\"kind\":\"storm\"")
  if(NOT first STREQUAL replay)
    message(FATAL_ERROR "the recording of the storm does not replay to the same trace")
  endif()
endif()
