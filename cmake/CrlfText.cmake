# Writes a text file again with CR LF line ends, for Windows' editors:
#   cmake -DSOURCE=docs/INSTALL.md -DTARGET=INSTALL.txt [-DUTF8_MARK=ON] -P cmake/CrlfText.cmake
# A line that already ends CR LF keeps its one CR, and a last line without a
# line end gets one, so that every line of TARGET ends CR LF exactly once.
# UTF8_MARK puts UTF-8's byte-order mark first: Notepad before Windows 10
# reads a file without it in the ANSI code page and garbles every letter
# outside ASCII.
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
if(UTF8_MARK)
  string(ASCII 239 187 191 mark)
  string(PREPEND text "${mark}")
endif()
file(WRITE "${TARGET}" "${text}")
