# Cross-build for 64-bit Windows with Debian's MinGW-w64 compilers.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix flavour is named explicitly, whichever flavour the system's
# alternatives point at, so that every machine builds the same thing.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Libraries and headers come from the cross tree only; programs run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts the Windows test programs through Wine.
find_program(VANTREL_WINE wine)
if(VANTREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VANTREL_WINE}")
endif()
