#!/usr/bin/env bash
# Builds the release archives and the Debian package into dist/:
#   dist/Vantrel-<version>-win64.zip          for PRTG's Custom Sensors\EXEXML folder
#   dist/Vantrel-<version>-linux-x86_64.tar.gz the Linux program with plcsim
#   dist/vantrel_<version>-1_<arch>.deb        for a Nagios, Icinga, Naemon or Checkmk host
#   scripts/package.sh [LINUX_BUILD_DIR [WIN_BUILD_DIR [DEB_BUILD_DIR]]]
#                                              (default build, build-win, build-deb)
# All three build folders are (re)configured as Release builds; the version is
# the one in the top CMakeLists.txt's project().
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=${1:-build}
win_build=${2:-build-win}
deb_build=${3:-build-deb}

# cmake --build honours this; the build machines are small and shared.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

scripts/build.sh "$linux_build" Release
scripts/build-windows.sh "$win_build" Release
# A folder once configured for sanitizers or fuzzing keeps that setting.
for build_dir in "$linux_build" "$win_build"; do
  if grep -Eq '^VANTREL_(SANITIZE|FUZZ):BOOL=ON$' "$build_dir/CMakeCache.txt"; then
    echo "package: $build_dir is built with sanitizers or for fuzzing; use another folder" >&2
    exit 1
  fi
done

# The name cpack gives the archive of a build folder, as it was configured.
archive_name() {
  sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"
}

# Runs cpack in a build folder and copies the package file it must make to dist/.
package_into_dist() {
  local build_dir=$1 file=$2
  rm -f "${build_dir:?}/$file"
  (cd "$build_dir" && cpack -C Release >/dev/null)
  if [ ! -f "$build_dir/$file" ]; then
    echo "package: cpack made no $build_dir/$file" >&2
    return 1
  fi
  cp "$build_dir/$file" dist/
  echo "dist/$file"
}

mkdir -p dist
package_into_dist "$win_build" "$(archive_name "$win_build").zip"
package_into_dist "$linux_build" "$(archive_name "$linux_build").tar.gz"

# The Debian package is built apart from the archives: its layout (programs
# in /usr/bin, Snap7 in /usr/lib/vantrel named by their RUNPATH) is set when
# the folder is configured, and Debian's hardening flags go with it.
# cpack reads the Depends from dpkg-shlibdeps (install-deps.sh brings it).
buildflag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$deb_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_PACKAGE_LAYOUT=deb \
  -DVANTREL_SANITIZE=OFF -DVANTREL_FUZZ=OFF -DVANTREL_TESTS=OFF -DVANTREL_PLCSIM=ON \
  -DCMAKE_CXX_FLAGS="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(buildflag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(buildflag LDFLAGS)" >/dev/null
cmake --build "$deb_build"
deb_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$deb_build/CPackConfig.cmake")
deb_release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$deb_build/CPackConfig.cmake")
deb_name="vantrel_${deb_version}-${deb_release}_$(dpkg --print-architecture).deb"
package_into_dist "$deb_build" "$deb_name"
