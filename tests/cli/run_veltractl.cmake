# Runs veltractl once and checks its exit status and, optionally, that standard
# output or standard error contains a text. -DPROGRAM= -DARGS=a|b -DSTATUS=n
# [-DOUT=text] [-DERR=text]
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "veltractl ${ARGS}: exit ${status}, expected ${STATUS}\n${out}${err}")
endif()
if(DEFINED OUT)
  string(FIND "${out}" "${OUT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "veltractl ${ARGS}: standard output lacks '${OUT}':\n${out}")
  endif()
endif()
if(DEFINED ERR)
  string(FIND "${err}" "${ERR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "veltractl ${ARGS}: standard error lacks '${ERR}':\n${err}")
  endif()
endif()
