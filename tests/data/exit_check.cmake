# Runs PROGRAM with ARGS and checks its exit code is EXIT; ERROR and OUTPUT, when given,
# must appear in its standard error and standard output.
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT code STREQUAL EXIT)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED ERROR)
  string(FIND "${err}" "${ERROR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stderr lacks \"${ERROR}\":\n${err}")
  endif()
endif()
if(DEFINED OUTPUT)
  string(FIND "${out}" "${OUTPUT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stdout lacks \"${OUTPUT}\":\n${out}")
  endif()
endif()
