#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is
# missing. Safe to run again: installs nothing that is already there.
#   scripts/install-deps.sh [--windows] [--hosts]
# --windows: also MinGW-w64, Wine and pefile (the package check reads the
# program's resources with it). --hosts: also the monitoring hosts the
# package checks run the package's definitions in (Icinga 2 with the
# Monitoring Plugins, Nagios); their daemons are not started.
set -euo pipefail

windows=
hosts=
for option in "$@"; do
  case $option in
    --windows) windows=1 ;;
    --hosts) hosts=1 ;;
    *)
      echo "install-deps: unknown option $option" >&2
      exit 1
      ;;
  esac
done

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
command -v unshare >/dev/null 2>&1 || missing+=(util-linux)
# Our corrections to the Snap7 sources are applied with it.
command -v patch >/dev/null 2>&1 || missing+=(patch)
command -v ip >/dev/null 2>&1 || missing+=(iproute2)
[ -f /usr/include/libxml2/libxml/parser.h ] || missing+=(libxml2-dev)
# The firewall rows build their own rules in a network namespace of their
# own; nft sits in /usr/sbin, which a user's PATH may lack.
[ -x /usr/sbin/nft ] || missing+=(nftables)
# The Plugin form's performance data is read back by the hosts' own parser.
[ -f /usr/share/perl5/Monitoring/Plugin/Performance.pm ] || missing+=(libmonitoring-plugin-perl)
# The Debian package: its dependencies (dpkg-shlibdeps, which asks file)
# and its check.
command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
command -v file >/dev/null 2>&1 || missing+=(file)
command -v lintian >/dev/null 2>&1 || missing+=(lintian)
# Fuzzing: clang and libFuzzer's runtime.
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a' >/dev/null || missing+=(libclang-rt-14-dev)
if [ -n "$windows" ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  # wine64 alone brings neither the wine nor the wineboot command.
  command -v wine >/dev/null 2>&1 || missing+=(wine)
  # The package check reads Vantrel.exe's version block and manifest with it.
  /usr/bin/python3 -c 'import pefile' >/dev/null 2>&1 || missing+=(python3-pefile)
fi
if [ -n "$hosts" ]; then
  command -v icinga2 >/dev/null 2>&1 || missing+=(icinga2)
  [ -x /usr/lib/nagios/plugins/check_ping ] || missing+=(monitoring-plugins-basic)
  command -v nagios4 >/dev/null 2>&1 || missing+=(nagios4-core)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# A test machine runs no monitoring daemon: Debian's icinga2 would start
# one. The tests start their own, in namespaces of their own. The usual
# policy-rc.d answer keeps the package from starting its service; a policy
# the machine has already is left as it is.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ -n "$hosts" ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh
# scripts/install-deps.sh --hosts: no service starts while it installs.
exit 101
' |
    "${as_root[@]}" tee "$policy" >/dev/null
  "${as_root[@]}" chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { if [ -n "$own_policy" ]; then "${as_root[@]}" rm -f "$policy"; fi; }
trap remove_policy EXIT
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
