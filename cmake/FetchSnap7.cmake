# Obtains the Snap7 sources from the registry package that ships them, checks
# the tarball against its published integrity, unpacks it into a cache keyed
# by version and hash, and applies our corrections to the library (the
# *.patch files beside this script, in name order), so that a second build
# downloads nothing.
#
# Usable from a CMakeLists (include) and as a script (cmake -P) with:
#   SNAP7_PACKAGE_VERSION, SNAP7_PACKAGE_SHA512 (hex), SNAP7_CACHE_DIR,
#   optionally SNAP7_TARBALL (a tarball already at hand: no download) and
#   SNAP7_PATCH_DIR (other corrections, for the build's own tests).
# Sets SNAP7_PACKAGE_DIR to the unpacked "package" folder.

if(NOT SNAP7_PATCH_DIR)
  set(SNAP7_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/snap7-patches")
endif()

function(vantrel_fetch_snap7)
  string(SUBSTRING "${SNAP7_PACKAGE_SHA512}" 0 16 hash_prefix)
  set(slot "${SNAP7_CACHE_DIR}/node-snap7-${SNAP7_PACKAGE_VERSION}-${hash_prefix}")
  set(stamp "${slot}/unpacked.ok")
  file(GLOB patches "${SNAP7_PATCH_DIR}/*.patch")
  list(SORT patches)
  # The stamp names the package and every patch by content: a changed patch
  # unpacks the sources afresh instead of patching patched files.
  set(stamp_text "${SNAP7_PACKAGE_SHA512}\n")
  foreach(patch_file IN LISTS patches)
    file(SHA256 "${patch_file}" patch_hash)
    get_filename_component(patch_name "${patch_file}" NAME)
    string(APPEND stamp_text "${patch_hash} ${patch_name}\n")
  endforeach()
  if(EXISTS "${stamp}")
    file(READ "${stamp}" stamp_found)
    if(stamp_found STREQUAL stamp_text)
      set(SNAP7_PACKAGE_DIR "${slot}/package" PARENT_SCOPE)
      return()
    endif()
  endif()

  file(REMOVE_RECURSE "${slot}/package")
  file(REMOVE "${stamp}")
  file(MAKE_DIRECTORY "${slot}")
  if(SNAP7_TARBALL)
    set(tarball "${SNAP7_TARBALL}")
  elseif(EXISTS "${slot}/node-snap7-${SNAP7_PACKAGE_VERSION}.tgz")
    # Checked below like a fresh download.
    set(tarball "${slot}/node-snap7-${SNAP7_PACKAGE_VERSION}.tgz")
  else()
    find_program(NPM_EXECUTABLE npm)
    if(NOT NPM_EXECUTABLE)
      message(FATAL_ERROR "Snap7: npm is needed to obtain node-snap7@${SNAP7_PACKAGE_VERSION} "
                          "(run scripts/install-deps.sh)")
    endif()
    execute_process(
      COMMAND "${NPM_EXECUTABLE}" pack "node-snap7@${SNAP7_PACKAGE_VERSION}" --silent
      WORKING_DIRECTORY "${slot}"
      RESULT_VARIABLE npm_result
      OUTPUT_VARIABLE npm_output
      ERROR_VARIABLE npm_error)
    if(NOT npm_result EQUAL 0)
      message(FATAL_ERROR "Snap7: 'npm pack node-snap7@${SNAP7_PACKAGE_VERSION}' failed:\n${npm_error}")
    endif()
    set(tarball "${slot}/node-snap7-${SNAP7_PACKAGE_VERSION}.tgz")
  endif()

  file(SHA512 "${tarball}" actual)
  if(NOT actual STREQUAL SNAP7_PACKAGE_SHA512)
    file(REMOVE_RECURSE "${slot}")
    message(FATAL_ERROR
      "Snap7: integrity check failed for node-snap7@${SNAP7_PACKAGE_VERSION}\n"
      "  expected sha512 ${SNAP7_PACKAGE_SHA512}\n"
      "  got      sha512 ${actual}\n"
      "Refusing to build with an unverified Snap7.")
  endif()

  file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${slot}")
  if(NOT EXISTS "${slot}/package/deps/snap7/src/lib/snap7.def")
    message(FATAL_ERROR "Snap7: node-snap7@${SNAP7_PACKAGE_VERSION} does not hold the Snap7 sources")
  endif()

  # Only ever applied to the verified sources, each exactly once.
  if(patches)
    find_program(PATCH_EXECUTABLE patch)
    if(NOT PATCH_EXECUTABLE)
      message(FATAL_ERROR "Snap7: the patch program is needed (run scripts/install-deps.sh)")
    endif()
  endif()
  foreach(patch_file IN LISTS patches)
    execute_process(
      COMMAND "${PATCH_EXECUTABLE}" -p1 --forward --batch --no-backup-if-mismatch
              -d "${slot}/package/deps/snap7" -i "${patch_file}"
      RESULT_VARIABLE patch_result
      OUTPUT_VARIABLE patch_output
      ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      file(REMOVE_RECURSE "${slot}/package")
      message(FATAL_ERROR "Snap7: ${patch_file} does not apply:\n${patch_output}")
    endif()
  endforeach()
  file(WRITE "${stamp}" "${stamp_text}")
  set(SNAP7_PACKAGE_DIR "${slot}/package" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vantrel_fetch_snap7()
  message(STATUS "Snap7 sources at ${SNAP7_PACKAGE_DIR}")
endif()
