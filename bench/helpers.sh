# Helpers of the bench scripts, sourced by them: the wall clock in seconds,
# the median of numbers given one per line, the ratio of two figures to two
# decimals ("-" when the second is not a positive number), the figures'
# rows, and (in bash) the wall time of one process.
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }

# Wall seconds of one run of a command, its output to the file given: from
# the start of its process to its end and nothing else (bash's time; date
# stamps around a subshell would add two process starts of the script's own,
# a sizeable part of a small fit where starting a process is slow). The
# status is the command's.
run_seconds() {  # output_file command [arguments...]
  local out=$1
  shift
  local TIMEFORMAT=%3R
  { time "$@" > "$out" 2>&1; } 2>&1
}

# One figure beside its peer: printed as a readable line at once, and kept in
# `rows` as the line
#   row|figure, unit|TARVEX7|peer|peer's figure|ratio|goal
# that bench/readme_table.sh gathers (each script prints `rows` at its end).
rows=""
add_row() {  # figure ours peer peer_figure goal
  r=$(ratio "$2" "$4")
  rows="$rows
row|$1|$2|$3|$4|$r|$5"
  printf '%-56s %9s   %-26s %9s   ratio %6s   goal %s\n' "$1" "$2" "$3" "$4" "$r" "$5"
}

# The uniform u() (Park-Miller, computed exactly in doubles, so that every awk
# draws the same numbers) and the normal z() (Box-Muller) of the generated
# data sets, for the front of an awk program that seeds them by setting s.
park_miller_awk='function u() { s = (16807 * s) % 2147483647; return s / 2147483647 }
  function z() { return sqrt(-2 * log(u())) * cos(6.283185307179586 * u()) }
'
