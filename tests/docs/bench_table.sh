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
# What bench/run prints for the figures the README's table shows, at the
# release of this version, with placeholders for the date and the cores.
awk -v commit="the $version release" -v date=@date@ -v cores=@cores@ \
  -v ours_run="$ours_run" -v peer_run="$peer_run" \
  -v ours_long="$(awk -v r="$ours_run" -v b="$per_byte" -v m="$mib4" 'BEGIN { printf "%.0f", r + b * m }')" \
  -v ours_peak="$(awk -v p="$peak" -v m="$mib64" 'BEGIN { printf "%.0f", p * m }')" \
  -v mib4="$mib4" -v mib64="$mib64" \
  -v ours_time="$((ours_us * runs * 1000))" -v peer_time="$((peer_us * runs * 1000))" \
  -v time_ratio="$time_ratio" -v runs="$runs" -v rounds="$rounds" \
  -f "$sources/bench/table.awk" >"$work/printed" 2>/dev/null || true
heading=$(head -n 1 "$work/printed")
[[ $heading == *@date@*@cores@* ]] || fail "bench/table.awk prints no heading with the date and the cores: $heading"
line=$(line_of "$readme" "$table")
pattern=$(sed -e 's/[][\.*^$+?(){}|/]/\\&/g' -e 's/@date@/[0-9]{4}-[0-9]{2}-[0-9]{2}/' -e 's/@cores@/[0-9]+/' <<<"$heading")
grep -qxE "$pattern" <(head -n 1 "$table") ||
  mismatch "README.md:$line" "the benchmark heading '$(head -n 1 "$table")' is not bench/run's at the $version release: $heading"
tail -n +2 "$work/printed" >"$work/printed.table"
tail -n +2 "$table" >"$work/shown"
differing_lines "$work/printed.table" "$work/shown" "$readme" $((line + 1)) "the benchmark table" \
  "$work/wrong" "bench/run, for the table's figures,"
mismatch_each "$work/wrong"
