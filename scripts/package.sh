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

# The archive cpack made in a build folder, by the name it was configured with.
make_archive() {
  local build_dir=$1 extension=$2 name
  name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
  if [ -z "$name" ]; then
    echo "package: no package name in $build_dir/CPackConfig.cmake" >&2
    return 1
  fi
  rm -f "$build_dir/$name.$extension"
  (cd "$build_dir" && cpack -C Release >/dev/null)
  if [ ! -f "$build_dir/$name.$extension" ]; then
    echo "package: cpack made no $build_dir/$name.$extension" >&2
    return 1
  fi
  cp "$build_dir/$name.$extension" dist/
  echo "dist/$name.$extension"
}

mkdir -p dist
make_archive "$win_build" zip
make_archive "$linux_build" tar.gz

# The Debian package is built apart from the archives: its layout (programs
# in /usr/bin, Snap7 in /usr/lib/vantrel named by their RUNPATH) is set when
# the folder is configured, and Debian's hardening flags go with it.
# cpack reads the Depends from dpkg-shlibdeps, for the files `file` calls ELF.
deb_tools=()
command -v dpkg-shlibdeps >/dev/null 2>&1 || deb_tools+=(dpkg-dev)
command -v file >/dev/null 2>&1 || deb_tools+=(file)
if [ ${#deb_tools[@]} -gt 0 ]; then
  echo "package: installing ${deb_tools[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${deb_tools[@]}"
fi
buildflag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$deb_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_PACKAGE_LAYOUT=deb \
  -DVANTREL_SANITIZE=OFF -DVANTREL_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(buildflag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(buildflag LDFLAGS)" >/dev/null
cmake --build "$deb_build"
deb_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$deb_build/CPackConfig.cmake")
deb_release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$deb_build/CPackConfig.cmake")
deb_name="vantrel_${deb_version}-${deb_release}_$(dpkg --print-architecture).deb"
rm -f "$deb_build"/*.deb
(cd "$deb_build" && cpack -C Release >/dev/null)
if [ ! -f "$deb_build/$deb_name" ]; then
  echo "package: cpack made no $deb_build/$deb_name" >&2
  exit 1
fi
cp "$deb_build/$deb_name" dist/
echo "dist/$deb_name"
