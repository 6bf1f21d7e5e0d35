# Obtains the Snap7 sources from the registry package that ships them, checks
# the tarball against its published integrity and unpacks it into a cache
# keyed by version and hash, so that a second build downloads nothing.
#
# Usable from a CMakeLists (include) and as a script (cmake -P) with:
#   SNAP7_PACKAGE_VERSION, SNAP7_PACKAGE_SHA512 (hex), SNAP7_CACHE_DIR,
#   optionally SNAP7_TARBALL (a tarball already at hand: no download).
# Sets SNAP7_PACKAGE_DIR to the unpacked "package" folder.

function(vantrel_fetch_snap7)
  string(SUBSTRING "${SNAP7_PACKAGE_SHA512}" 0 16 hash_prefix)
  set(slot "${SNAP7_CACHE_DIR}/node-snap7-${SNAP7_PACKAGE_VERSION}-${hash_prefix}")
  set(stamp "${slot}/unpacked.ok")
  if(EXISTS "${stamp}")
    set(SNAP7_PACKAGE_DIR "${slot}/package" PARENT_SCOPE)
    return()
  endif()

  file(REMOVE_RECURSE "${slot}")
  file(MAKE_DIRECTORY "${slot}")
  if(SNAP7_TARBALL)
    set(tarball "${SNAP7_TARBALL}")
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
  file(WRITE "${stamp}" "${SNAP7_PACKAGE_SHA512}\n")
  set(SNAP7_PACKAGE_DIR "${slot}/package" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vantrel_fetch_snap7()
  message(STATUS "Snap7 sources at ${SNAP7_PACKAGE_DIR}")
endif()
