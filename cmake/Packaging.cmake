# Release archives, made with cpack in a Release build folder:
#   Windows (cross-build): Vantrel-<version>-win64.zip
#   Linux:                 Vantrel-<version>-linux-<processor>.tar.gz
# and, in a build folder of its own configured with
# VANTREL_PACKAGE_LAYOUT=deb, the Debian package vantrel_<version>-1_<arch>.deb.
# The program and Snap7 come from their own install() rules; the files an
# administrator needs beside them are added here.

if(VANTREL_PACKAGE_LAYOUT STREQUAL "deb")
  set(vantrel_deb_sources "${PROJECT_SOURCE_DIR}/packaging/debian")
  set(vantrel_deb_revision 1)
  set(vantrel_deb_version "${PROJECT_VERSION}-${vantrel_deb_revision}")
  set(vantrel_deb_staging "${CMAKE_BINARY_DIR}/deb")
  file(MAKE_DIRECTORY "${vantrel_deb_staging}")

  # A new version needs its own changelog entry, not a silently stale one.
  file(STRINGS "${vantrel_deb_sources}/changelog" vantrel_deb_changelog_top LIMIT_COUNT 1)
  if(NOT vantrel_deb_changelog_top MATCHES "^vantrel \\(${vantrel_deb_version}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog starts with '${vantrel_deb_changelog_top}', "
      "not with an entry for vantrel ${vantrel_deb_version}")
  endif()

  # Debian wants man pages and changelogs compressed at the highest level,
  # without a name or time stamp inside, so that rebuilds give the same bytes.
  find_program(VANTREL_GZIP gzip REQUIRED)
  # The install guide is compressed for the same reason, as dh_compress
  # does with any document above 4 KiB; its name says what it is, where a
  # bare INSTALL would read as the build instructions Debian leaves out.
  foreach(name IN ITEMS vantrel.1 vantrel-plcsim.1 changelog INSTALL.md)
    set(source "${vantrel_deb_sources}/${name}")
    if(name STREQUAL "changelog")
      set(target "${vantrel_deb_staging}/changelog.Debian.gz")
    elseif(name STREQUAL "INSTALL.md")
      set(source "${PROJECT_SOURCE_DIR}/docs/INSTALL.md")
      set(target "${vantrel_deb_staging}/install-guide.md.gz")
    else()
      set(target "${vantrel_deb_staging}/${name}.gz")
    endif()
    execute_process(COMMAND "${VANTREL_GZIP}" -9 -n -c "${source}"
      OUTPUT_FILE "${target}" RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip ${source}: ${gzip_status}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  endforeach()

  install(FILES "${vantrel_deb_staging}/vantrel.1.gz" "${vantrel_deb_staging}/vantrel-plcsim.1.gz"
    DESTINATION usr/share/man/man1)
  install(FILES
    "${vantrel_deb_sources}/copyright"
    "${vantrel_deb_staging}/changelog.Debian.gz"
    "${vantrel_deb_staging}/install-guide.md.gz"
    DESTINATION usr/share/doc/vantrel)
  # Monitoring Plugins hosts look for checks in Debian's plugin folder
  # ($USER1$, PluginDir), and the program takes the Plugin form from a name
  # starting with check_, whatever /etc/vantrel holds. A relative link, as
  # Debian wants one inside /usr.
  file(CREATE_LINK ../../../bin/vantrel "${vantrel_deb_staging}/check_s7_counters" SYMBOLIC)
  install(FILES "${vantrel_deb_staging}/check_s7_counters" DESTINATION usr/lib/nagios/plugins)
  # The values the man page's try-out with vantrel-plcsim serves, the PRTG
  # lookup of the CPU state channel, for profiles shared with PRTG, and the
  # Nagios and Icinga 2 definitions to copy into the host's configuration.
  install(FILES "${PROJECT_SOURCE_DIR}/examples/plc-counters.txt"
    "${PROJECT_SOURCE_DIR}/packaging/prtg/vantrel.cpustate.ovl"
    "${PROJECT_SOURCE_DIR}/examples/hosts/vantrel-nagios.cfg"
    "${PROJECT_SOURCE_DIR}/examples/hosts/vantrel-icinga2.conf"
    DESTINATION usr/share/doc/vantrel/examples)
  # /etc/vantrel is the sensor directory a monitoring host finds from any
  # working directory; both files are the administrator's to edit.
  set(vantrel_deb_conffiles /etc/vantrel/Vantrel.ini /etc/vantrel/Line1.Prf)
  install(FILES "${vantrel_deb_sources}/Vantrel.ini" "${PROJECT_SOURCE_DIR}/examples/sensor/Line1.Prf"
    DESTINATION etc/vantrel)
  list(JOIN vantrel_deb_conffiles "\n" conffiles_text)
  file(WRITE "${vantrel_deb_staging}/conffiles" "${conffiles_text}\n")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vantrel)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_CONTACT "Vantrel team <vantrel@example.invalid>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Siemens S7 PLC check for Nagios, Icinga, Naemon and Checkmk")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Vantrel connects to one Siemens S7 PLC or LOGO! through the Snap7
library and reads what a profile names: a window of S7 counters, and
typed values of data blocks, markers, inputs, outputs and timers (Bool
to LReal, LInt and ULInt, BCD, S5Time and Time), the way an S7-1200 or
S7-1500 keeps its counts. It judges each value against warning and
critical ranges in the Monitoring Plugins' syntax, and alarms when the
CPU is not in the operating state the profile asks for (RUN).

It prints the result for a monitoring host: as a Monitoring Plugins
check (status line, performance data, exit status 0 OK, 1 WARNING,
2 CRITICAL or 3 UNKNOWN) for Nagios, Icinga, Naemon and Checkmk, or in
PRTG's EXE/XML form and two plain text forms. --discover finds the rack
and slot of an unknown PLC, --check explains a profile step by step.

The package sets up /etc/vantrel as the sensor directory for the
Monitoring Plugins form, with an example profile, installs the check as
/usr/lib/nagios/plugins/check_s7_counters, ships Nagios and Icinga 2
definitions and the install guide, and includes vantrel-plcsim, a
simulated PLC to try the sensor without hardware.]=])
  set(CPACK_DEBIAN_PACKAGE_NAME vantrel)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${vantrel_deb_revision})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the libraries the programs link, as dpkg-shlibdeps reads
  # them; libsnap7.so is found in the package itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/vantrel)
  # cpack adds a postinst calling ldconfig, as for any library below
  # /usr/lib; a private one needs none, but it does no harm either.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${vantrel_deb_staging}/conffiles" "${vantrel_deb_sources}/postrm")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The install destinations are relative to /, not to /usr.
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_VERBATIM_VARIABLES ON)
  include(CPack)
  return()
endif()

set(vantrel_example_dir "${PROJECT_SOURCE_DIR}/examples/sensor")
# The PRTG lookup names the CPU state channel's values; it goes to the PRTG
# core server's lookups\custom folder, not into EXEXML, but ships beside the
# program so that the one archive holds all a PRTG installation needs.
install(FILES
  "${vantrel_example_dir}/Vantrel.ini"
  "${vantrel_example_dir}/Line1.Prf"
  "${PROJECT_SOURCE_DIR}/docs/INSTALL.md"
  "${PROJECT_SOURCE_DIR}/packaging/prtg/vantrel.cpustate.ovl"
  DESTINATION .)
if(WIN32)
  # The guide also as INSTALL.txt with CR LF line ends and UTF-8's mark:
  # older Notepad shows an LF file as one line and text without the mark in
  # the ANSI code page, and Windows opens .md files with no program at all.
  # Its lines stay within 120 characters for Notepad without word wrap: the
  # table rows Markdown cannot wrap are written a cell per line.
  set(vantrel_install_txt "${CMAKE_BINARY_DIR}/INSTALL.txt")
  add_custom_command(OUTPUT "${vantrel_install_txt}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${PROJECT_SOURCE_DIR}/docs/INSTALL.md"
      "-DTARGET=${vantrel_install_txt}" -DUTF8_MARK=ON -DWIDTH=120
      -P "${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/INSTALL.md" "${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake"
    COMMENT "INSTALL.txt from docs/INSTALL.md with CR LF line ends, UTF-8's mark, 120 columns"
    VERBATIM)
  add_custom_target(install_txt ALL DEPENDS "${vantrel_install_txt}")
  install(FILES "${vantrel_install_txt}" DESTINATION .)
else()
  # The counter values the try-out with plcsim serves.
  install(FILES "${PROJECT_SOURCE_DIR}/examples/plc-counters.txt" DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PLC-counter sensor for PRTG Network Monitor (EXE/XML)")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vantrel_platform win64)
  else()
    set(vantrel_platform win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  # Extracted straight into PRTG's Custom Sensors\EXEXML folder, where the
  # program and its DLL have to sit side by side: no folder of its own.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" vantrel_platform)
  set(CPACK_GENERATOR TGZ)
  # Unpacked anywhere for a try-out: one folder named like the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${vantrel_platform}")

include(CPack)
