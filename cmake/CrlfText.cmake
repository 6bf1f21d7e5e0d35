# Writes a text file again with CR LF line ends, for Windows' editors:
#   cmake -DSOURCE=docs/INSTALL.md -DTARGET=INSTALL.txt -P cmake/CrlfText.cmake
# A line that already ends CR LF keeps its one CR, and a last line without a
# line end gets one, so that every line of TARGET ends CR LF exactly once.
foreach(variable IN ITEMS SOURCE TARGET)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CrlfText.cmake: no -D${variable}=")
  endif()
endforeach()

file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TARGET}" "${text}")
