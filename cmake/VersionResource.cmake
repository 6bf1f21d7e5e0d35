# Vantrel.exe's version block and manifest (src/resource), so that Explorer
# and inventory tools on a PRTG server show what the program is. The numbers
# come from project(), the copyright line from the licence statement the
# Debian package carries: neither is written down a second time.

# Windows wants four numbers; project(Vantrel VERSION 3.2) is 3.2.0.0.
set(vantrel_version_parts)
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND vantrel_version_parts 0)
  else()
    list(APPEND vantrel_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN vantrel_version_parts "." vantrel_version_dots)
list(JOIN vantrel_version_parts "," vantrel_version_commas)

set(vantrel_copyright_source "${PROJECT_SOURCE_DIR}/packaging/debian/copyright")
file(STRINGS "${vantrel_copyright_source}" vantrel_copyright REGEX "^Copyright: .* Vantrel team" LIMIT_COUNT 1)
if(NOT vantrel_copyright MATCHES "^Copyright: ([0-9][0-9-]*) (Vantrel team)")
  message(FATAL_ERROR "${vantrel_copyright_source} has no 'Copyright: YEARS Vantrel team' line")
endif()
set(vantrel_copyright "Copyright (C) ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vantrel_copyright_source}")

# Some MinGW toolchains link a default manifest (default-manifest.o) into
# every program. It is language neutral and ours is not, and ld keeps only
# ours then; tests/package/check_packages.sh reads that there is one.
set(vantrel_resource_dir "${PROJECT_SOURCE_DIR}/src/resource")
set(vantrel_manifest "${vantrel_resource_dir}/vantrel.exe.manifest")
set(vantrel_rc "${CMAKE_CURRENT_BINARY_DIR}/vantrel.rc")
configure_file("${vantrel_resource_dir}/vantrel.rc.in" "${vantrel_rc}" @ONLY)
# windres reads the manifest by its path; the build does not see it otherwise.
set_source_files_properties("${vantrel_rc}" PROPERTIES OBJECT_DEPENDS "${vantrel_manifest}")
# A target of its own: windres knows none of the C++ warning flags that
# vantrel_flags gives everything linked with it.
add_library(vantrel_resource OBJECT "${vantrel_rc}")
target_sources(vantrel PRIVATE $<TARGET_OBJECTS:vantrel_resource>)
