#!/usr/bin/env bash
# Runs .ci/run as a user other than root on a machine made up by stand-ins
# on PATH (id, dpkg-query, locale, cmake), for one case of the table below,
# and checks what it names before it stops, or that it runs the workflows:
#   nothing_installed  no package and no locale of ours: every package of
#                      every batch, the cross compilers and every locale
#                      are named, and no workflow runs;
#   locales_only       every package, but none of the locales: the locales
#                      alone are named;
#   without_dpkg_dev   nothing, and no dpkg-architecture to name the cross
#                      compilers: the rest is named, and that they are not;
#   ready              everything: no complaint, and the dev workflow runs.
# Usage: ci_run_test.sh CASE
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)
require dpkg-architecture "it names the cross compilers"

case $1 in
  nothing_installed) installed="" locales="" architecture=yes ;;
  locales_only) installed=all locales="" architecture=yes ;;
  without_dpkg_dev) installed="" locales="" architecture=no ;;
  ready) installed=all locales=all architecture=yes ;;
  *) fail "unknown case $1" ;;
esac

# The user's commands: the machine's own, but for the stand-ins and
# apt-get, which it lacks, and dpkg-architecture where the case says.
bin=$work/bin
mkdir "$bin"
for tool in bash sh dirname grep sed cut dpkg nproc cat env; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
[ "$architecture" = no ] || ln -s "$(command -v dpkg-architecture)" "$bin/dpkg-architecture"
cat >"$bin/id" <<'EOF'
#!/bin/sh
echo 1000
EOF
# A package is installed where INSTALLED is "all".
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
[ "$INSTALLED" != all ] || printf 'install ok installed'
EOF
# The C library's own locales, and those of the tests where LOCALES is
# "all", as locale -a names them.
cat >"$bin/locale" <<'EOF'
#!/bin/sh
printf 'C\nC.utf8\nPOSIX\n'
[ "$LOCALES" != all ] ||
  grep -v '^#' "$SOURCES/tests/fixture/locales.txt" | cut -d ' ' -f 2 | sed 's/\.UTF-8$/.utf8/'
EOF
cat >"$bin/cmake" <<'EOF'
#!/bin/sh
[ "$1" != --list-presets=workflow ] || exit 0
echo "cmake $*" >>"$WORK/cmake.log"
EOF
chmod +x "$bin/id" "$bin/dpkg-query" "$bin/locale" "$bin/cmake"

status=0
PATH=$bin INSTALLED=$installed LOCALES=$locales SOURCES=$sources WORK=$work \
  bash "$sources/.ci/run" >"$work/out" 2>"$work/err" || status=$?

# What it must name, each with the FILE:LINE that asks for it: every
# package of .ci/packages for this machine, the script's own two, the
# cross compilers, and every locale of the tests but the C library's own.
machine=$(dpkg --print-architecture)
own=$(grep -n '^install dpkg-dev locales$' "$sources/.ci/run" | cut -d : -f 1) ||
  fail ".ci/run does not install dpkg-dev and locales first"
expected=("dpkg-dev .ci/run:$own" "locales .ci/run:$own")
line=0
while read -r package only; do
  line=$((line + 1))
  case $package in \#* | "") continue ;; esac
  [ -z "$only" ] || [ "$only" = "[$machine]" ] || continue
  expected+=("$package .ci/packages:$line")
done <"$sources/.ci/packages"
cross=()
for toolchain in "$sources"/cmake/cross/*.cmake; do
  line=$(grep -n '^set(SCHEDA_DEB_ARCH ' "$toolchain") || continue
  arch=$(sed -n 's/^set(SCHEDA_DEB_ARCH \(.*\))$/\1/p' "$toolchain")
  [ "$arch" != "$machine" ] || continue
  cross+=("g++-$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null) ${toolchain#"$sources"/}:${line%%:*}")
done
wanted_locales=()
line=0
while read -r label locale _; do
  line=$((line + 1))
  case $label in \#* | "") continue ;; esac
  [ "$locale" != C.UTF-8 ] || continue
  wanted_locales+=("$locale tests/fixture/locales.txt:$line")
done <"$sources/tests/fixture/locales.txt"

# Every mismatch is told, then the check fails.
problems=()
named_packages=$(sed -n 's/^\.ci\/run: missing packages: //p' "$work/err" | tr ' ' '\n')
named_locales=$(sed -n 's/^\.ci\/run: missing locales: //p' "$work/err" | tr ' ' '\n')
names() { grep -qxF -- "$2" <<<"$1"; }
if [ "$1" = ready ]; then
  [ "$status" -eq 0 ] || problems+=("it ended with status $status")
  [ ! -s "$work/err" ] || problems+=("it complained: $(cat "$work/err")")
  grep -qxF 'cmake --workflow --preset dev' "$work/cmake.log" 2>/dev/null ||
    problems+=("it did not run the dev workflow")
else
  [ "$status" -eq 1 ] || problems+=("it ended with status $status, not 1")
  [ ! -e "$work/cmake.log" ] || problems+=("it ran cmake: $(cat "$work/cmake.log")")
  if [ "$installed" = all ]; then
    [ -z "$named_packages" ] || problems+=("it named installed packages: $(tr '\n' ' ' <<<"$named_packages")")
  else
    for entry in "${expected[@]}"; do
      names "$named_packages" "${entry% *}" || problems+=("${entry#* }: it did not name the package ${entry% *}")
    done
    for entry in "${cross[@]}"; do
      if [ "$architecture" = yes ]; then
        names "$named_packages" "${entry% *}" ||
          problems+=("${entry#* }: it did not name the cross compiler ${entry% *}")
      elif names "$named_packages" "${entry% *}"; then
        problems+=("${entry#* }: it named the cross compiler ${entry% *} without dpkg-architecture")
      fi
    done
  fi
  if [ "$architecture" = no ]; then
    grep -q '^\.ci/run: missing too: the cross compilers' "$work/err" ||
      problems+=("it did not say that the cross compilers are not named")
  fi
  for entry in "${wanted_locales[@]}"; do
    names "$named_locales" "${entry% *}" || problems+=("${entry#* }: it did not name the locale ${entry% *}")
  done
fi
((${#problems[@]} == 0)) || fail "$1: .ci/run as a user other than root:
$(printf '  %s\n' "${problems[@]}")
its standard error:
$(cat "$work/err")"
