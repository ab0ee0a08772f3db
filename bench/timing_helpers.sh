# Sourced by the whole-process timing scripts of bench/.
#
# require_programs PROGRAM...: stops with an error naming the first one that
# is not built.
# elapsed START END: milliseconds between two $EPOCHREALTIME readings.
# time_process COMMAND...: runs the command with its output discarded and
# prints the milliseconds it took.
# median [DECIMALS]: the median of the numbers on standard input (1 decimal
# by default).

require_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "error: $program: not built" >&2; exit 1; }
  done
}

elapsed() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'; }

time_process() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  elapsed "$start" "$end"
}

median() {
  sort -g | awk -v d="${1:-1}" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf ("%." d "f"), m }'
}
