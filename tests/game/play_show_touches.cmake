# `pieces play --show-touches` stores the show-touches setting, and `--show-touches=false`
# clears it: each time the game runs a few frames in a window under a virtual X display,
# with its own user data folder, and a sim started from the preferences it left shows the
# boot level's pointer hand, or hides it.
# Inputs: PROGRAM, XVFB_RUN, CONTENT, WORK (a folder this test may empty).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(ENV{ALSOFT_DRIVERS} "null")
file(WRITE "${WORK}/hand.sim" "start\npointer move 200 400\ndump \"Canvas/Hand\"\n")

foreach(step "--show-touches;true" "--show-touches=false;false")
  list(GET step 0 flag)
  list(GET step 1 shown)
  execute_process(COMMAND ${XVFB_RUN} -a ${PROGRAM} play --content ${CONTENT} ${flag} --frames 3
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "play ${flag}: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  execute_process(COMMAND ${PROGRAM} sim "${WORK}/hand.sim" --content ${CONTENT}
                          --prefs "${WORK}/data/pieces/prefs.txt"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "sim after play ${flag}: exit code ${code}\n${err}")
  endif()
  string(FIND "${out}" "\"path\":\"Canvas/Hand\",\"active\":${shown}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "after play ${flag} the hand's active state is not ${shown}:\n${out}")
  endif()
endforeach()
