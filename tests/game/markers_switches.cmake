# The --markers switches. `pieces play --markers` stores the ColourBlindMarkers setting and
# `--markers=false` stores 0 (each run a few frames in a window under a virtual X display,
# with its own user data folder); `pieces shot --markers` draws the markers, so its picture
# differs from the one without, which is the picture of the setting stored as 0.
# Inputs: PROGRAM, XVFB_RUN (may be empty: the window part is left out), CONTENT, WORK (a
# folder this test may empty).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(ENV{ALSOFT_DRIVERS} "null")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit code ${code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

if(XVFB_RUN)
  foreach(step "--markers;1" "--markers=false;0")
    list(GET step 0 flag)
    list(GET step 1 value)
    run(${XVFB_RUN} -a ${PROGRAM} play --content ${CONTENT} ${flag} --frames 3)
    file(READ "${WORK}/data/pieces/prefs.txt" prefs)
    string(FIND "${prefs}" "\nColourBlindMarkers=${value}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "after play ${flag} the stored setting is not ${value}:\n${prefs}")
    endif()
  endforeach()
endif()

file(WRITE "${WORK}/off.sim" "screen 390 844\nprefs set HasSeenTutorial 1\nprefs set ColourBlindMarkers 0\nload 0\nframes 60\n")
file(WRITE "${WORK}/plain.sim" "screen 390 844\nprefs set HasSeenTutorial 1\nload 0\nframes 60\n")
run(${PROGRAM} shot bolt01 --content ${CONTENT} --script "${WORK}/plain.sim" --out "${WORK}/plain.png")
run(${PROGRAM} shot bolt01 --content ${CONTENT} --script "${WORK}/off.sim" --out "${WORK}/off.png")
run(${PROGRAM} shot bolt01 --content ${CONTENT} --script "${WORK}/plain.sim" --markers
    --out "${WORK}/marked.png")
file(SHA256 "${WORK}/plain.png" plain)
file(SHA256 "${WORK}/off.png" off)
file(SHA256 "${WORK}/marked.png" marked)
if(NOT plain STREQUAL off)
  message(FATAL_ERROR "the setting stored as 0 changes the picture")
endif()
if(plain STREQUAL marked)
  message(FATAL_ERROR "shot --markers draws the same picture as without")
endif()
