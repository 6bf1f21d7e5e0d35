# CrlfText.cmake, as the Windows archive's INSTALL.txt is made: LF lines,
# lines that already end CR LF and a last line without a line end all end
# in one CR LF; the text itself, CMake's own markers and UTF-8 included,
# stays as it was.
#   cmake -DSCRIPT=cmake/CrlfText.cmake -DWORK_DIR=... -P crlf_text_test.cmake
set(source "${WORK_DIR}/guide.md")
set(target "${WORK_DIR}/guide.txt")
file(REMOVE "${target}")
file(WRITE "${source}"
  "# Guide\nC:\\Prtg_Path.Txt; [a] \${NAME} @NAME@ 25 °C\r\n\nalready CR LF\r\n\r\nlast line")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DTARGET=${target}" -P "${SCRIPT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CrlfText.cmake failed: ${status}")
endif()
file(WRITE "${WORK_DIR}/expected.txt"
  "# Guide\r\nC:\\Prtg_Path.Txt; [a] \${NAME} @NAME@ 25 °C\r\n\r\nalready CR LF\r\n\r\nlast line\r\n")
file(READ "${WORK_DIR}/expected.txt" expected HEX)
file(READ "${target}" got HEX)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "CrlfText.cmake wrote\n${got}\nnot\n${expected}")
endif()

# With UTF8_MARK the same text after UTF-8's byte-order mark, as INSTALL.txt.
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DTARGET=${target}" -DUTF8_MARK=ON
  -P "${SCRIPT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CrlfText.cmake -DUTF8_MARK=ON failed: ${status}")
endif()
file(READ "${target}" got HEX)
if(NOT got STREQUAL "efbbbf${expected}")
  message(FATAL_ERROR "CrlfText.cmake -DUTF8_MARK=ON wrote\n${got}\nnot\nefbbbf${expected}")
endif()

# With WIDTH a table with a row longer than WIDTH is written a cell per line,
# its short header and rule kept, the words unchanged; a long line elsewhere
# stops the conversion.
set(source "${WORK_DIR}/table.md")
set(target "${WORK_DIR}/table.txt")
file(WRITE "${source}"
  "Intro; [x]\n\n| Key | Value |\n|---|---|\n| `a;b` | one two three four five six seven |\n\n  | Short | Row |\n  |---|---|\n  | c | d |\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DTARGET=${target}" -DWIDTH=30
  -P "${SCRIPT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "CrlfText.cmake -DWIDTH=30 failed: ${status}")
endif()
file(READ "${target}" got HEX)
file(WRITE "${WORK_DIR}/table-expected.txt" "Intro; [x]\r\n\r\n| Key | Value |\r\n|---|---|\r\n| `a;b`\r\n  | one two three four five\r\n    six seven |\r\n\r\n  | Short | Row |\r\n  |---|---|\r\n  | c | d |\r\n")
file(READ "${WORK_DIR}/table-expected.txt" expected HEX)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "CrlfText.cmake -DWIDTH=30 wrote\n${got}\nnot\n${expected}")
endif()
file(WRITE "${source}" "```\nthis command is longer than thirty characters\n```\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${source}" "-DTARGET=${target}" -DWIDTH=30
  -P "${SCRIPT}" RESULT_VARIABLE status ERROR_VARIABLE error)
# CMake folds a message to its console width: the words are what count.
string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
if(status EQUAL 0 OR NOT error MATCHES "line 2 of .* is longer than 30 characters")
  message(FATAL_ERROR "CrlfText.cmake -DWIDTH=30 took a long code line: ${status} ${error}")
endif()
