#!/usr/bin/env bash
# Proves the README's commands on a machine that has nothing yet: builds an
# empty Debian 12 root, copies a clean clone of this commit into it and runs
# ./test.sh and ./run.sh --version there; then builds the .deb, installs it
# in the root with apt-get and runs the installed programs and the
# validators (desktop-file-validate, appstreamcli, lintian).
#
#   scripts/check-fresh-setup.sh [--plain-tests] [--keep]
#
#   --plain-tests  run only the plain build's tests instead of ./test.sh
#                  (which adds the sanitizer and fuzz builds)
#   --keep         leave the root behind for a look (its path is printed)
#
# Needs root (or sudo), network access to the Debian archive and about 3 GB
# in /var/tmp. Only committed work is checked: the clone is of HEAD.
set -euo pipefail

plain_tests=false
keep=false
for arg in "$@"; do
  case "$arg" in
    --plain-tests) plain_tests=true ;;
    --keep) keep=true ;;
    --help)
      sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "check-fresh-setup: unknown option '$arg'" >&2
      exit 2
      ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -- "$0" "$@"
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
started=$SECONDS

step() { printf '\n=== %s (%ds)\n' "$*" $((SECONDS - started)); }

if ! command -v mmdebstrap >/dev/null; then
  step "installing mmdebstrap"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap
fi

# The machine's own apt sources, whichever form it keeps them in.
sources=""
for candidate in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
  if [ -s "$candidate" ]; then
    sources=$candidate
    break
  fi
done

work=$(mktemp -d /var/tmp/tavin1-fresh.XXXXXX)
root=$work/root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  if $keep; then
    echo "root kept at $root"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

step "building an empty Debian 12 root in $root"
if [ -n "$sources" ]; then
  mmdebstrap --variant=apt bookworm "$root" - <"$sources"
else
  mmdebstrap --variant=apt bookworm "$root" http://deb.debian.org/debian
fi

step "cloning $commit"
clone=$root/home/op/tavin1
mkdir -p "$(dirname "$clone")"
git clone -q --no-hardlinks "$repo" "$clone"
git -C "$clone" checkout -q --detach "$commit"

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# Runs a command line in the root, in the clone, with a clean environment.
inside() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen /bin/bash -euo pipefail -c "cd /home/op/tavin1 && $1"
}

if $plain_tests; then
  step "scripts/setup.sh and the plain build's tests"
  inside 'scripts/setup.sh && ctest --preset default -j2'
else
  step "./test.sh"
  inside './test.sh'
fi

step "./run.sh --version"
# run.sh builds first; the version is its last line.
version=$(inside './run.sh --version' | tail -n 1)
echo "$version"
[ "$version" = "tavin1-decoder $(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")" ]

step "building the package and installing it with apt-get"
inside 'cmake --build build --target package'
deb=$(cd "$clone/build" && ls tavin1-decoder_*_amd64.deb)
inside "apt-get install -y -q ./build/$deb"

step "the installed programs"
inside 'test "$(command -v tavin1-decoder)" = /usr/bin/tavin1-decoder && tavin1-decoder --version && tavin1-csv --version && tavin1-share --version && tavin1-archive --version'
window=$(inside 'tavin1-decoder --quit-after-load samples/pass-sample.kss')
echo "$window"
expected_window="/home/op/tavin1/samples/pass-sample.kss
#1 / 300
/home/op/tavin1/samples/pass-sample.kss: 300 telemetry frames decoded, 324 timestamp records, 45 pieces ignored"
[ "$window" = "$expected_window" ]
inside 'LC_ALL=C tavin1-csv -o /tmp/pass-sample.csv samples/pass-sample.kss &&
        cmp /tmp/pass-sample.csv tests/data/pass-sample.expected.csv && echo "tavin1-csv: CSV identical to the golden file"'
inside 'tavin1-archive --archive /tmp/archive.sqlite import samples/pass-sample.kss &&
        LC_ALL=C tavin1-archive --archive /tmp/archive.sqlite export -o /tmp/archive.csv &&
        cmp /tmp/archive.csv tests/data/pass-sample.expected.csv && echo "tavin1-archive: export identical to the golden file"'
inside 'for page in tavin1-decoder tavin1-csv tavin1-share tavin1-archive; do zcat /usr/share/man/man1/$page.1.gz | head -n 1; done'

step "validators"
inside 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends desktop-file-utils appstream lintian >/dev/null'
inside 'desktop-file-validate /usr/share/applications/tavin1-decoder.desktop && echo "desktop-file-validate: no errors"'
inside 'appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml'
inside "lintian --fail-on error ./build/$deb && echo 'lintian: no errors'"

step "fresh-root check passed for $commit in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
