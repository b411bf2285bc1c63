# The table that bench/run prints from its figures, and its goals, headed
# by the commit, the date and the number of cores (the variables commit,
# date and cores); the
# README's copy is checked by feeding this its figures (tests/docs/
# bench_table.sh). The figures come as variables: ours_run and peer_run,
# the instructions of one run; ours_long, those of a run on a name of mib4
# bytes; ours_peak, the peak resident bytes on a name of mib64 bytes;
# ours_time and peer_time, the nanoseconds of rounds loops of runs runs,
# and time_ratio their median ratio. Exits 1 when a figure misses its goal.
BEGIN {
  ratio = ours_run / peer_run
  per_byte = (ours_long - ours_run) / mib4
  peak = ours_peak / mib64
  printf "bench/run at %s on %s, %s cores\n\n", commit, date, cores
  fmt = "| %-46s | %8s | %8s | %6s | %-7s | %-4s |\n"
  printf fmt, "figure", "ours", "peer", "ratio", "goal", "met"
  printf fmt, "---", "---", "---", "---", "---", "---"
  printf fmt, "instructions, one run on \"abc 17 1.72\"", ours_run, peer_run,
         sprintf("%.3f", ratio), "<= 0.95", (ratio <= 0.95 ? "yes" : "no")
  printf fmt, sprintf("microseconds per run (median of %d x %d)", rounds, runs),
         sprintf("%.0f", ours_time / runs / 1000),
         sprintf("%.0f", peer_time / runs / 1000),
         sprintf("%.3f", time_ratio), "-", "-"
  printf fmt, "instructions per byte of a 4 MiB name", sprintf("%.2f", per_byte),
         "-", "-", "<= 8", (per_byte <= 8 ? "yes" : "no")
  printf fmt, "peak resident bytes per byte of a 64 MiB name", sprintf("%.3f", peak),
         "-", "-", "<= 4.1", (peak <= 4.1 ? "yes" : "no")
  if (ratio > 0.95 || per_byte > 8 || peak > 4.1) {
    print "\nbench: a figure misses its goal" > "/dev/stderr"
    exit 1
  }
}
