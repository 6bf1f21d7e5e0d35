# The Snap7 library as the shared target `snap7`: built from the registry
# package's official sources, or taken from the system on request.

# Where the programs and Snap7 install, set before any target so that all of
# them agree. archive: the flat folder of the release archives, the library
# found beside the programs through $ORIGIN. deb: the Debian package's tree
# (destinations relative to /), the library in a private directory the
# programs name in their RUNPATH, since /usr/bin is no place for it.
set(VANTREL_PACKAGE_LAYOUT archive CACHE STRING "Install layout: archive (release archives) or deb (Debian package)")
set_property(CACHE VANTREL_PACKAGE_LAYOUT PROPERTY STRINGS archive deb)
if(VANTREL_PACKAGE_LAYOUT STREQUAL "archive")
  set(vantrel_bin_destination .)
  set(vantrel_lib_destination .)
  set(vantrel_install_rpath "$ORIGIN")
elseif(VANTREL_PACKAGE_LAYOUT STREQUAL "deb")
  if(WIN32 OR VANTREL_SYSTEM_SNAP7)
    message(FATAL_ERROR "VANTREL_PACKAGE_LAYOUT=deb is for Linux with the Snap7 built here")
  endif()
  set(vantrel_bin_destination usr/bin)
  set(vantrel_lib_destination usr/lib/vantrel)
  set(vantrel_install_rpath "/usr/lib/vantrel")
else()
  message(FATAL_ERROR "VANTREL_PACKAGE_LAYOUT is archive or deb, not '${VANTREL_PACKAGE_LAYOUT}'")
endif()

if(VANTREL_SYSTEM_SNAP7)
  find_path(SNAP7_INCLUDE_DIR snap7.h REQUIRED)
  find_library(SNAP7_LIBRARY snap7 REQUIRED)
  add_library(snap7 SHARED IMPORTED GLOBAL)
  set_target_properties(snap7 PROPERTIES
    IMPORTED_LOCATION "${SNAP7_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SNAP7_INCLUDE_DIR}")
  if(WIN32)
    set_target_properties(snap7 PROPERTIES IMPORTED_IMPLIB "${SNAP7_LIBRARY}")
  endif()
  return()
endif()

set(SNAP7_PACKAGE_VERSION "1.0.9")
# sha512-U+9W8+XOs/4xKqYcn22yHESQzcSuKEhuN6pHLhyl1U5HuLm/kWxkXPzR2QwqFAs87aPfxdBrTI4xKDvwcMoyOw== in hex
set(SNAP7_PACKAGE_SHA512
  "53ef56f3e5ceb3fe312aa61c9f6db21c4490cdc4ae28486e37aa472e1ca5d54e47b8b9bf916c645cfcd1d90c2a140b3ceda3dfc5d06b4c8e31283bf070ca323b")
set(SNAP7_CACHE_DIR "${PROJECT_SOURCE_DIR}/.cache/snap7" CACHE PATH "Where the Snap7 package is kept between builds")
include(${CMAKE_CURRENT_LIST_DIR}/FetchSnap7.cmake)
vantrel_fetch_snap7()
# A changed or new correction must reach the sources at the next build.
file(GLOB snap7_patches CONFIGURE_DEPENDS "${SNAP7_PATCH_DIR}/*.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${snap7_patches})

set(snap7_src "${SNAP7_PACKAGE_DIR}/deps/snap7/src")
add_library(snap7 SHARED
  ${snap7_src}/sys/snap_msgsock.cpp
  ${snap7_src}/sys/snap_sysutils.cpp
  ${snap7_src}/sys/snap_tcpsrvr.cpp
  ${snap7_src}/sys/snap_threads.cpp
  ${snap7_src}/core/s7_client.cpp
  ${snap7_src}/core/s7_isotcp.cpp
  ${snap7_src}/core/s7_partner.cpp
  ${snap7_src}/core/s7_peer.cpp
  ${snap7_src}/core/s7_server.cpp
  ${snap7_src}/core/s7_text.cpp
  ${snap7_src}/core/s7_micro_client.cpp
  ${snap7_src}/lib/snap7_libmain.cpp)
target_include_directories(snap7 PRIVATE ${snap7_src}/sys ${snap7_src}/core ${snap7_src}/lib)
# The C header the program includes ships beside the sources.
target_include_directories(snap7 SYSTEM INTERFACE "${SNAP7_PACKAGE_DIR}/src")
set_target_properties(snap7 PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON)
target_compile_options(snap7 PRIVATE -w)
# The library parses what the PLC sends: the sanitizers watch it as they
# watch our code. Its packed protocol structures are read in place, which
# the alignment check reports on every run; those reports alone stay
# recoverable, so that tests/sanitizer/ubsan.supp can name them exactly.
if(VANTREL_SANITIZE)
  target_compile_options(snap7 PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
    -fsanitize-recover=alignment -fno-omit-frame-pointer)
  target_link_options(snap7 PRIVATE -fsanitize=address,undefined)
endif()
if(WIN32)
  target_sources(snap7 PRIVATE ${snap7_src}/lib/snap7.def)
  target_link_libraries(snap7 PRIVATE ws2_32 winmm)
  set_target_properties(snap7 PROPERTIES PREFIX "")
else()
  find_package(Threads REQUIRED)
  target_link_libraries(snap7 PRIVATE Threads::Threads)
endif()

# LGPL: the library ships as its own file, with its licence beside it.
file(COPY "${SNAP7_PACKAGE_DIR}/deps/snap7/lgpl-3.0.txt" DESTINATION "${CMAKE_BINARY_DIR}/bin")
file(RENAME "${CMAKE_BINARY_DIR}/bin/lgpl-3.0.txt" "${CMAKE_BINARY_DIR}/bin/snap7-LICENSE-lgpl-3.0.txt")
# The LGPL asks a modified library to say how it was modified.
set(snap7_modifications "${PROJECT_SOURCE_DIR}/packaging/snap7-MODIFICATIONS.txt")

if(VANTREL_PACKAGE_LAYOUT STREQUAL "deb")
  # A private library is loaded, never run: no execute bits. Its licence is
  # in the package's copyright file.
  install(TARGETS snap7
    LIBRARY DESTINATION ${vantrel_lib_destination}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES "${snap7_modifications}" DESTINATION usr/share/doc/vantrel)
else()
  # Release archives: the library beside the program (the Linux program looks
  # for it through $ORIGIN), with its licence; the Windows import library is
  # for linking only and stays out.
  install(TARGETS snap7
    RUNTIME DESTINATION .
    LIBRARY DESTINATION .
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  install(FILES "${CMAKE_BINARY_DIR}/bin/snap7-LICENSE-lgpl-3.0.txt" "${snap7_modifications}"
    DESTINATION .)
endif()
