#!/usr/bin/env bash
# Checks the README's benchmark table: what bench/run prints for its
# figures, at the project's version.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# As bench/run does, the figures have a decimal point in any locale.
export LC_ALL=C
section "$readme" "## Performance" | blocks text >/dev/null
[ -f "$work/text.1" ] || fail "README.md's '## Performance' has no text block"
table=$work/text.1
# The heading that bench/run prints, its commit named by its release.
printed=$(grep -oE '^echo "bench/run at .*"$' "$sources/bench/run") ||
  fail "bench/run prints no heading 'bench/run at ...'"
pattern=${printed#echo \"}
pattern=${pattern%\"}
# shellcheck disable=SC2016 # The expansions as bench/run writes them.
{
  pattern=${pattern//'$commit'/@commit@}
  pattern=${pattern//'$(date -u +%Y-%m-%d)'/@date@}
  pattern=${pattern//'$(nproc)'/@cores@}
}
[[ $pattern != *'$'* ]] || fail "bench/run's heading has an expansion this check does not know: $pattern"
pattern=$(sed -e 's/[][\.*^$+?(){}|/]/\\&/g' -e "s/@commit@/the ${version//./\\\\.} release/" \
  -e 's/@date@/[0-9]{4}-[0-9]{2}-[0-9]{2}/' -e 's/@cores@/[0-9]+/' <<<"$pattern")
grep -qxE "$pattern" <(head -n 1 "$table") ||
  fail "README.md's benchmark heading '$(head -n 1 "$table")' is not bench/run's at the $version release: $pattern"
# The table bench/run prints from the figures the README's shows: its
# awk program, fed them, must print the same lines.
sed -n "/^awk -v ours_run=/,/^}'\$/p" "$sources/bench/run" |
  sed -e '1,/BEGIN {$/{/BEGIN {$/!d}' -e "s/^.*BEGIN {\$/BEGIN {/" -e "\$s/^}'\$/}/" >"$work/table.awk"
grep -q '^BEGIN {$' "$work/table.awk" || fail "bench/run has no awk program that prints its table"
row() {
  grep -F "| $1" "$table" | head -n 1 | awk -F '|' -v column="$2" '{ gsub(/ /, "", $column); print $column }'
}
ours_run=$(row instructions,\ one 3) peer_run=$(row instructions,\ one 4)
ours_us=$(row microseconds 3) peer_us=$(row microseconds 4) time_ratio=$(row microseconds 5)
per_byte=$(row "instructions per byte" 3) peak=$(row "peak resident" 3)
mib4=$((4 * 1024 * 1024)) mib64=$((64 * 1024 * 1024))
runs=$(grep -oE '^runs=[0-9]+$' "$sources/bench/run" | cut -d = -f 2)
rounds=$(grep -oE '^rounds=[0-9]+$' "$sources/bench/run" | cut -d = -f 2)
for figure in ours_run peer_run ours_us peer_us time_ratio per_byte peak runs rounds; do
  [[ ${!figure} =~ ^[0-9.]+$ ]] || fail "README.md's benchmark table has no figure $figure"
done
awk -v ours_run="$ours_run" -v peer_run="$peer_run" \
  -v ours_long="$(awk -v r="$ours_run" -v b="$per_byte" -v m="$mib4" 'BEGIN { printf "%.0f", r + b * m }')" \
  -v ours_peak="$(awk -v p="$peak" -v m="$mib64" 'BEGIN { printf "%.0f", p * m }')" \
  -v mib4="$mib4" -v mib64="$mib64" \
  -v ours_time="$((ours_us * runs * 1000))" -v peer_time="$((peer_us * runs * 1000))" \
  -v time_ratio="$time_ratio" -v runs="$runs" -v rounds="$rounds" \
  -f "$work/table.awk" >"$work/printed" 2>/dev/null || true
tail -n +3 "$table" >"$work/shown"
if ! cmp -s "$work/printed" "$work/shown"; then
  diff "$work/shown" "$work/printed" >&2 || true
  fail "README.md's benchmark table (<) is not what bench/run prints for its figures (>)"
fi
[ -z "$(sed -n 2p "$table")" ] || fail "README.md's benchmark heading is not followed by a blank line, as bench/run prints it"
