#!/usr/bin/env bash
# Checks the Debian package scripts/package.sh made, as an administrator gets
# it: lintian finds no error in it, apt-get installs it, the installed sensor
# started from / (as a monitoring host starts it) takes /etc/vantrel as its
# sensor directory and reads the packaged simulated PLC in the Monitoring
# Plugins form, the install guide and the Nagios and Icinga 2 definitions
# it ships are those of the tree, the definitions work in those hosts
# (check_hosts.sh), and apt-get purge leaves nothing of it behind but
# the profiles an administrator added.
#   tests/package/check_deb.sh [DIST_DIR [PLC_ADDRESS]]
# DIST_DIR defaults to dist. Needs root, for apt-get and for port 102. The
# package is purged again however the check ends; lintian and the hosts,
# installed when missing, stay. It runs in private mount and network
# namespaces: /etc is an overlay there, so an /etc/vantrel of this machine
# neither changes the answers nor is changed, and the simulated PLC's
# address is loopback of its own.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
# lintian, for the first check, and the hosts for check_hosts.sh.
if [ -z "${VANTREL_DEB_PRIVATE:-}" ]; then
  scripts/install-deps.sh --hosts || exit 1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "check_deb: run as root: it installs the package, and the simulated PLC listens on port 102" >&2
  exit 1
fi
dist=$(cd "${1:-dist}" && pwd) || exit 1
address=${2:-127.0.0.237}
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "check_deb: no version in CMakeLists.txt" >&2; exit 1; }
deb="$dist/vantrel_${version}-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check_deb: no $deb (run scripts/package.sh)" >&2; exit 1; }

package_status() { dpkg-query -W -f='${Status}' vantrel 2>/dev/null; }
# What is there before the check would be lost to its purge.
case $(package_status) in
  "" | *" not-installed") ;;
  *)
    echo "check_deb: vantrel is installed here already ($(package_status)); the check would purge it" >&2
    exit 1
    ;;
esac
if [ -z "${VANTREL_DEB_PRIVATE:-}" ]; then
  exec unshare -mn --propagation private env VANTREL_DEB_PRIVATE=1 "$0" "$@"
fi
ip link set lo up || exit 1
# What dpkg writes into /etc lands in a tmpfs; the machine's /etc/vantrel, if
# any, is out of sight, as on a machine that never had one.
etc_layer=$(mktemp -d)
if ! { mount -t tmpfs vantrel-check "$etc_layer" && mkdir "$etc_layer/upper" "$etc_layer/work" &&
  mount -t overlay vantrel-etc -o "lowerdir=/etc,upperdir=$etc_layer/upper,workdir=$etc_layer/work" /etc; }; then
  echo "check_deb: cannot lay a private overlay over /etc" >&2
  exit 1
fi
rm -rf /etc/vantrel

# shellcheck source=tests/package/checks.sh
. tests/package/checks.sh

export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
profile=/etc/vantrel/DebCheck.Prf
plc_pid=
installed=
stop_plc() {
  if [ -n "$plc_pid" ]; then
    kill "$plc_pid" 2>/dev/null && wait "$plc_pid" 2>/dev/null
    plc_pid=
  fi
}
cleanup() {
  stop_plc
  rm -f "$profile"
  if [ -n "$installed" ]; then
    apt-get purge -y -q vantrel >"$work/cleanup-purge.log" 2>&1 ||
      { echo "check_deb: purging vantrel failed:" >&2; cat "$work/cleanup-purge.log" >&2; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the script through the EXIT trap, so the package goes too.
trap 'exit 130' INT
trap 'exit 143' TERM

# A run's exit status and standard output; what differs goes to the log.
run_gives() {
  local name=$1 expected_status=$2 expected=$3 status
  status=$(cat "$work/$name.status")
  if [ "$status" != "$expected_status" ]; then
    echo "  exit status $status, not $expected_status; standard error:" >&2
    sed 's/^/    /' "$work/$name.err" >&2
    return 1
  fi
  if ! cmp -s "$expected" "$work/$name.out"; then
    echo "  standard output differs (< expected, > got):" >&2
    diff <(cat -A "$expected") <(cat -A "$work/$name.out") | sed 's/^/    /' >&2
    return 1
  fi
}

lintian -I "$deb" >"$work/lintian.out" 2>"$work/lintian.err"
echo $? >"$work/lintian.status"
sed 's/^/  lintian: /' "$work/lintian.out"
lintian_finds_no_error() {
  if [ "$(cat "$work/lintian.status")" != 0 ]; then
    echo "  lintian ended with status $(cat "$work/lintian.status"):" >&2
    sed 's/^/    /' "$work/lintian.err" >&2
    return 1
  fi
  ! grep -q '^E: ' "$work/lintian.out"
}
check "lintian: no error in $(basename "$deb")" lintian_finds_no_error

installed=1
apt-get install -y -q "$deb" >"$work/install.log" 2>&1
echo $? >"$work/install.status"
installs() {
  if [ "$(cat "$work/install.status")" != 0 ] || [ "$(package_status)" != "install ok installed" ]; then
    sed 's/^/    /' "$work/install.log" >&2
    return 1
  fi
}
check "apt-get installs it" installs
if [ "$(package_status)" != "install ok installed" ]; then
  echo "deb: $passed passed, $((failed + 1)) failed (nothing installed to check further)"
  exit 1
fi

vantrel --version >"$work/version.out" 2>"$work/version.err"
echo $? >"$work/version.status"
printf 'Vantrel %s (18.01.22)\r\n' "$version" >"$work/version.expected"
check "vantrel --version: Vantrel $version (18.01.22)" run_gives version 0 "$work/version.expected"

# dpkg keeps an administrator's edits of these over upgrades and asks first.
conffiles_listed() {
  local conffiles
  conffiles=$(dpkg-query -W -f='${Conffiles}\n' vantrel | awk 'NF { print $1 }' | LC_ALL=C sort) || return 1
  [ "$conffiles" = "$(printf '%s\n' /etc/vantrel/Line1.Prf /etc/vantrel/Vantrel.ini)" ] ||
    { echo "  conffiles: $conffiles" >&2; return 1; }
}
check "conffiles: /etc/vantrel/Vantrel.ini and the example profile" conffiles_listed
check "/etc/vantrel/Vantrel.ini chooses Output=Plugin" \
  test "$(grep -i '^[[:space:]]*output[[:space:]]*=' /etc/vantrel/Vantrel.ini | tail -n 1)" = "Output=Plugin"

man_page_found() {
  local page
  page=$(man -w "$1" 2>&1)
  [ "$page" = "/usr/share/man/man1/$1.1.gz" ] || { echo "  man -w $1: $page" >&2; return 1; }
}
check "man -w vantrel finds the page" man_page_found vantrel
check "man -w vantrel-plcsim finds the page" man_page_found vantrel-plcsim

# Where $USER1$ and Icinga's PluginDir point, under the name that makes
# the program take the Plugin form.
check "/usr/lib/nagios/plugins/check_s7_counters links to /usr/bin/vantrel" \
  test "$(readlink -e /usr/lib/nagios/plugins/check_s7_counters)" = /usr/bin/vantrel

# Output is taken whole: grep -q ending a pipe early would fail it under pipefail.
finds_packaged_snap7() {
  local libraries
  libraries=$(ldd "$1") || return 1
  if ! grep -q '^[[:space:]]*libsnap7\.so => /usr/lib/vantrel/libsnap7\.so ' <<<"$libraries" ||
    grep -q 'not found' <<<"$libraries"; then
    echo "  ldd $1:" >&2
    echo "$libraries" >&2
    return 1
  fi
}
check "vantrel loads /usr/lib/vantrel/libsnap7.so" finds_packaged_snap7 /usr/bin/vantrel
check "vantrel-plcsim loads /usr/lib/vantrel/libsnap7.so" finds_packaged_snap7 /usr/bin/vantrel-plcsim
check "the notice of our Snap7 modifications beside its copyright" \
  cmp -s /usr/share/doc/vantrel/snap7-MODIFICATIONS.txt packaging/snap7-MODIFICATIONS.txt
depends_on_runtimes() {
  local depends names library
  depends=$(dpkg-query -W -f='${Depends}' vantrel) || return 1
  names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
  for library in libc6 libstdc++6 libgcc-s1; do
    grep -qxF "$library" <<<"$names" || { echo "  Depends: $depends" >&2; return 1; }
  done
}
check "Depends names libc6, libstdc++6 and libgcc-s1" depends_on_runtimes

# The guide is all an administrator has beside the manual page; the host
# definitions are copied from here into a host's configuration.
check "/usr/share/doc/vantrel/install-guide.md.gz: docs/INSTALL.md" \
  cmp -s <(zcat /usr/share/doc/vantrel/install-guide.md.gz) docs/INSTALL.md
for example in vantrel-nagios.cfg vantrel-icinga2.conf; do
  check "/usr/share/doc/vantrel/examples/$example: examples/hosts/$example" \
    cmp -s "/usr/share/doc/vantrel/examples/$example" "examples/hosts/$example"
done

cat >"$profile" <<EOF
IP-Addr....: $address
SPS-Rack...: 0
SPS-Slot...: 2
SPS-Type...: S7 - 300
SPS-ConTyp.: P
SPS-Profile: Press 3
Description: Press 3
* Z10: Parts good;pcs;Int
* Z11: Rejects
EOF
chmod 644 "$profile"

vantrel-plcsim --address "$address" 10=1234 11=7 >"$work/plcsim.log" 2>&1 &
plc_pid=$!
for _ in $(seq 50); do
  grep -q listening "$work/plcsim.log" && break
  sleep 0.1
done
check "vantrel-plcsim listens on $address:102" grep -q "^listening on $address:102\$" "$work/plcsim.log"

# As a monitoring host runs it: from an unrelated directory, under an account
# of its own that may read /etc/vantrel but not write there.
(cd / && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
  vantrel DebCheck.Prf Strt=10,No=2 >"$work/ok.out" 2>"$work/ok.err")
echo $? >"$work/ok.status"
{
  printf '%s\n' "S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=2 | 'Z10 Parts good'=1234;;;; 'Z11 Rejects'=7;;;;"
  printf '%s\n' "Z10: Parts good = 1234 pcs" "Z11: Rejects = 7"
} >"$work/ok.expected"
check "vantrel from / reads the counters through /etc/vantrel: OK, exit 0" run_gives ok 0 "$work/ok.expected"

# Nobody listens any more; the trace of that run goes into /etc/vantrel too,
# and purging has to take it along.
stop_plc
(cd / && exec vantrel DebCheck.Prf Strt=10,No=2 Profiler.Prf >"$work/refused.out" 2>"$work/refused.err")
echo $? >"$work/refused.status"
printf '%s\n' "S7 COUNTERS CRITICAL - Unit Connection: SPS TCP : Connection refused" >"$work/refused.expected"
check "a refused connection: CRITICAL, exit 2" run_gives refused 2 "$work/refused.expected"
check "the trace is written into /etc/vantrel" grep -q "Params: DebCheck.Prf Strt=10,No=2 Profiler.Prf" /etc/vantrel/Profiler.Trc

check "the shipped definitions in Nagios and Icinga 2" tests/package/check_hosts.sh

# The profile stays in: purging keeps what an administrator added.
apt-get purge -y -q vantrel >"$work/purge.log" 2>&1
echo $? >"$work/purge.status"
nothing_left() {
  local path left=0
  if [ "$(cat "$work/purge.status")" != 0 ]; then
    sed 's/^/    /' "$work/purge.log" >&2
    return 1
  fi
  case $(package_status) in
    "" | *" not-installed") ;;
    *)
      echo "  dpkg still knows vantrel: $(package_status)" >&2
      left=1
      ;;
  esac
  for path in /usr/bin/vantrel /usr/bin/vantrel-plcsim /usr/lib/vantrel /usr/share/doc/vantrel \
    /usr/share/man/man1/vantrel.1.gz /usr/lib/nagios/plugins/check_s7_counters; do
    if [ -e "$path" ]; then
      echo "  $path is left" >&2
      left=1
    fi
  done
  if [ "$(find /etc/vantrel -mindepth 1 2>&1)" != "$profile" ]; then
    echo "  /etc/vantrel holds: $(find /etc/vantrel -mindepth 1 2>&1 | tr '\n' ' ')" >&2
    left=1
  fi
  return "$left"
}
check "apt-get purge removes the programs, Snap7, the docs, the link and the configuration, keeps an added profile" \
  nothing_left
[ "$(package_status)" = "install ok installed" ] || installed=

echo "deb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
