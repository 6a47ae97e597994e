#!/usr/bin/env bash
# Proves the Debian package on machines that have nothing yet. In an empty
# Debian 12 root it installs only the Build-Depends (apt-get build-dep),
# builds the source package and the binary packages with dpkg-buildpackage
# as an ordinary user (dh_auto_test runs the plain tests), checks both with
# lintian (pedantic, info shown: no tag above info, no hardening tag) and the
# installed files with desktop-file-validate and appstreamcli, then builds
# the binary packages a second time and compares them byte for byte. In a
# second empty root that gets only the package and its runtime dependencies
# it runs the autopkgtests (debian/tests) on the installed programs.
#
#   scripts/check-fresh-setup.sh [--readme] [--plain-tests] [--keep]
#
#   --readme       first prove the README's commands in a third empty root:
#                  ./test.sh, then ./run.sh --version and ./run.sh without a
#                  display (it must say so)
#   --plain-tests  with --readme: scripts/setup.sh and the plain build's
#                  tests instead of ./test.sh (which adds the sanitizer and
#                  fuzz builds)
#   --keep         leave the roots behind for a look (their paths are printed)
#
# Needs root (or sudo), network access to the Debian archive and about 4 GB
# in /var/tmp. Only committed work is checked: the clone is of HEAD.
set -euo pipefail

readme=false
plain_tests=false
keep=false
for arg in "$@"; do
  case "$arg" in
    --readme) readme=true ;;
    --plain-tests) plain_tests=true ;;
    --keep) keep=true ;;
    --help)
      sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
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
fail() {
  echo "check-fresh-setup: $*" >&2
  exit 1
}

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
build_root=$work/build-root
run_root=$work/run-root
readme_root=$work/readme-root
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" || true
  done
  if $keep; then
    echo "roots kept in $work"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT

# An empty Debian 12 root with an ordinary user "op" (uid 1000).
make_root() {
  local root=$1
  if [ -n "$sources" ]; then
    mmdebstrap --quiet --variant=apt bookworm "$root" - <"$sources"
  else
    mmdebstrap --quiet --variant=apt bookworm "$root" http://deb.debian.org/debian
  fi
  echo 'op:x:1000:1000::/home/op:/bin/bash' >>"$root/etc/passwd"
  echo 'op:x:1000:' >>"$root/etc/group"
  mkdir -p "$root/home/op"
  chown 1000:1000 "$root/home/op"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs a command line in a root with a clean environment and no display:
# as root with "root", else as op.
in_root() {
  local root=$1 user=$2 line=$3 as=()
  [ "$user" = root ] || as=(setpriv --reuid=1000 --regid=1000 --clear-groups)
  chroot "$root" "${as[@]}" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$([ "$user" = root ] && echo /root || echo /home/op)" LANG=C.UTF-8 \
    /bin/bash -euo pipefail -c "$line"
}

version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$repo/debian/changelog")
upstream=${version%-*}
src=/home/op/tavin1-decoder-$upstream

if $readme; then
  step "building an empty Debian 12 root for the README's commands in $readme_root"
  make_root "$readme_root"
  git clone -q --no-hardlinks "$repo" "$readme_root/root/tavin1"
  git -C "$readme_root/root/tavin1" checkout -q --detach "$commit"
  if $plain_tests; then
    step "scripts/setup.sh and the plain build's tests, as root as CI runs them"
    in_root "$readme_root" root "cd /root/tavin1 && scripts/setup.sh && QT_QPA_PLATFORM=offscreen ctest --preset default -j2"
  else
    step "./test.sh, as root as CI runs it"
    in_root "$readme_root" root "cd /root/tavin1 && QT_QPA_PLATFORM=offscreen ./test.sh"
  fi
  step "./run.sh --version and ./run.sh without a display"
  in_root "$readme_root" root "cd /root/tavin1 && ./run.sh --version | tail -n 1"
  status=0
  said=$(in_root "$readme_root" root "cd /root/tavin1 && ./run.sh 2>&1 | tail -n 1") || status=$?
  echo "$said"
  grep -q '^tavin1-decoder: no display' <<<"$said" || fail "./run.sh without a display did not say so"
fi

step "building an empty Debian 12 root for the build in $build_root"
make_root "$build_root"

step "cloning $commit and making the upstream tarball"
git clone -q --no-hardlinks "$repo" "$build_root$src"
git -C "$build_root$src" checkout -q --detach "$commit"
# The upstream tarball is the commit without debian/; git archive's bytes
# depend on the commit alone.
git -C "$repo" archive --format=tar --prefix="tavin1-decoder-$upstream/" "$commit" -- . ':(exclude)debian' |
  gzip -9n >"$build_root/home/op/tavin1-decoder_$upstream.orig.tar.gz"
chown -R 1000:1000 "$build_root/home/op"

step "apt-get build-dep: the Build-Depends and nothing else"
in_root "$build_root" root "apt-get update -q && cd $src &&
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends ./ >/dev/null && echo installed"

step "source package (dpkg-buildpackage -S -us -uc)"
in_root "$build_root" op "cd $src && dpkg-buildpackage -S -us -uc"

step "binary packages, first build (dpkg-buildpackage -us -uc -b, tests run)"
first_started=$SECONDS
in_root "$build_root" op "cd $src && dpkg-buildpackage -us -uc -b -j2"
first_took=$((SECONDS - first_started))
mkdir -p "$work/first"
cp "$build_root"/home/op/*.deb "$work/first/"
ls -l "$work/first"

step "lintian -I -E --pedantic on the source and binary .changes"
in_root "$build_root" root "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  lintian desktop-file-utils appstream >/dev/null"
lintian_out=$(in_root "$build_root" op "cd /home/op && lintian -I -E --pedantic --show-overrides --fail-on none *_source.changes *_amd64.changes")
echo "${lintian_out:-lintian: no tags at all}"
if grep -E '^[EW]: ' <<<"$lintian_out"; then
  fail "lintian shows tags above info"
fi
# A hardening tag lintian gets wrong is overridden in debian/ with the reason
# (shown above as O:); any other fails.
if grep -i '^[^O].*hardening' <<<"$lintian_out"; then
  fail "lintian shows a hardening tag"
fi

step "hardening seen in the installed programs (readelf)"
# grep reads all of readelf's output: under pipefail grep -q could leave it
# dying of SIGPIPE.
in_root "$build_root" op "cd /home/op && rm -rf unpacked && dpkg-deb -x tavin1-decoder_${version}_amd64.deb unpacked &&
  for program in unpacked/usr/bin/*; do
    readelf -W -h \$program | grep 'DYN (Position-Independent Executable' >/dev/null &&
    readelf -W -d \$program | grep 'FLAGS.*BIND_NOW' >/dev/null &&
    readelf -W --dyn-syms \$program | grep '__stack_chk_fail' >/dev/null &&
    readelf -W --dyn-syms \$program | grep -E '__[a-z_0-9]+_chk@|__open_2@' >/dev/null &&
    echo \"\$program: PIE, BIND_NOW, stack protector, fortified calls\" || { echo \"\$program: hardening missing\"; exit 1; }
  done"

step "desktop-file-validate and appstreamcli on the packaged files"
in_root "$build_root" op "cd /home/op &&
  desktop-file-validate unpacked/usr/share/applications/tavin1-decoder.desktop && echo 'desktop-file-validate: no errors' &&
  appstreamcli validate --no-net unpacked/usr/share/metainfo/*.metainfo.xml"

step "binary packages, second build of the same commit (tests left out)"
# dpkg-buildpackage cleans the tree first (debian/rules clean).
in_root "$build_root" op "cd $src && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -j2 >/dev/null"
same=true
for deb in "$work"/first/*.deb; do
  if cmp "$deb" "$build_root/home/op/$(basename "$deb")"; then
    echo "identical: $(basename "$deb")"
  else
    same=false
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$build_root/home/op/$(basename "$deb")") || true
  fi
done
$same || fail "the two builds differ"

step "building an empty Debian 12 root for the installed package in $run_root"
make_root "$run_root"
cp "$work/first/tavin1-decoder_${version}_amd64.deb" "$run_root/tmp/"
# The autopkgtests run from the source tree, as autopkgtest runs them.
mkdir -p "$run_root$src"
git -C "$repo" archive --format=tar "$commit" | tar -x -C "$run_root$src"
chown -R 1000:1000 "$run_root/home/op"

step "apt-get install of the package alone"
in_root "$run_root" root "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends /tmp/tavin1-decoder_${version}_amd64.deb >/dev/null && echo installed"
for build_only in g++ cmake qt6-base-dev debhelper; do
  if in_root "$run_root" root "dpkg-query -W -f='\${Status}' $build_only 2>/dev/null | grep -q 'install ok installed'"; then
    fail "the runtime root holds the build package $build_only"
  fi
done
in_root "$run_root" root 'test "$(command -v tavin1-decoder)" = /usr/bin/tavin1-decoder && tavin1-decoder --version && tavin1-csv --version &&
  tavin1-share --version && tavin1-archive --version'

step "the autopkgtests on the installed package"
for test in $(sed -n 's/^Tests: *//p' "$repo/debian/tests/control"); do
  echo "--- $test"
  in_root "$run_root" op "cd $src && export AUTOPKGTEST_TMP=\$(mktemp -d) && debian/tests/$test"
done


step "fresh-root check passed for $commit (first package build $((first_took / 60)) min $((first_took % 60)) s) in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
