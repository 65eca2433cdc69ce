#!/bin/bash
# Kills fits at random times and counts the kills that left a mix of two
# runs' results. Each case runs the fit twice to its end first, once on data
# A and once on data B (the same data with the doses, the observations and
# the covariate scaled by 1.03, so that the results of the one differ from
# the other's), then,
# again and again, starts the fit on data B in a folder that holds the
# results of data A and kills it with one of the terminating signals (HUP,
# INT, QUIT, TERM, USR1, USR2, PIPE, ALRM, XCPU, KILL in turn):
#   random   at a time drawn from the whole run;
#   writing  at a time drawn from the last fifth of the run, where the
#            standard errors and the result files are written;
#   stderr   once the standard errors have begun (the engine log says
#            "Starting std error computation"), after a delay drawn from
#            the time from then to the end of the run (a case without
#            standard errors skips this timing);
#   commit   by SIGKILL alone, aimed at the moves of the results into
#            place: once the first earlier result is kept aside (a hidden
#            ".<name>.<process id>.old" appears), after a delay drawn from
#            the time the earlier results are kept aside (measured on a
#            watched run).
# After each kill every result file (a file the whole run on B writes that
# is not a running record) holds either A's bytes or B's, all of them the
# same run's, or the kill left a mix; a kill by a signal the run handles
# must leave no hidden file. Then the next run starts in the folder (one
# refused at start-up: its data file is missing), which finishes or undoes
# the results' move of a run killed outright and removes its hidden files:
# after it, there must be no mix and no hidden file.
#
# Usage: bash bench/kill_sets.sh [build_dir] [kills per case and timing]
#   (default: build, 10); CASES=word runs only the cases whose name holds
# the word (fit, theoph, bootstrap), TIMINGS="commit ..." only the timings
# named; DATA=file fits other data of the
# bundled model's columns (ID, TIME, AMT, WT, CONC) in the fit and bootstrap
# cases, and FIT_ARGS replaces the fit case's arguments (default
# "/xstderr 1"). Prints, per case and timing, the kills; the mixes and the
# hidden files the kills left (hidden files only after a signal the run
# handles); and after the next run, the folders that hold A's results whole,
# B's whole, a mix, and hidden files (each mix and leftover on the standard
# error stream).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
per=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
signals=(HUP INT QUIT TERM USR1 USR2 PIPE ALRM XCPU KILL)
# A pipe that never holds anything: waits of a few milliseconds by the
# shell's own read, without a process per wait.
mkfifo "$work/never"
exec {never}<> "$work/never"
pause() { read -r -t "$1" -u "$never"; }

# Data B: the numeric cells of the columns given (1-based) times 1.03.
scaled() {  # data_file column...
  awk -v cols="${*:2}" 'BEGIN { FS = ", *"; OFS = ", "; n = split(cols, c, " ") }
    /^#/ { print; next }
    { for (i = 1; i <= n; ++i) if ($c[i] != "." && $c[i] != "") $c[i] = $c[i] * 1.03; print }' "$1"
}

# The result files of a finished run's folder: what it holds but the inputs,
# its output streams and the running records.
results_of() {  # folder
  (cd "$1" && ls -A | grep -v '^\.' | grep -Ev \
    '^(cols\.txt|data\.csv|stdout\.txt|stderr\.txt|tarvex7engine\.log|progress\.txt|histLL\.asc|histTheta\.asc|integration_errors\.txt|tarvexflags\.asc|fort\.[0-9]+)$')
}

sum_of() { md5sum < "$1" 2>/dev/null | cut -d' ' -f1; }

# Whether the folder holds a hidden ".<name>.<process id>.old" of a result
# (not one of the solver files a run sets aside at its start).
result_kept_aside() {  # folder
  local f
  for f in "$1"/.*.old; do
    case ${f##*/} in
      '.*.old' | .fort.* | .integration_errors.txt.*) ;;
      *) return 0 ;;
    esac
  done
  return 1
}

# Waits until the run keeps its first earlier result aside, or ends: by
# short naps until the report is being written (its hidden temporary file
# is there), then looking again and again, so that the kill follows within
# some tens of microseconds.
wait_for_commit() {  # folder pid
  local f
  until [ ! -e "/proc/$2" ]; do
    for f in "$1"/.out.txt.*.tmp; do [ -e "$f" ] && break 2; done
    pause 0.005
  done
  while [ -e "/proc/$2" ]; do
    result_kept_aside "$1" && return 0
  done
  return 1
}
# Compares the results in a folder with A's and B's: prints "A", "B" or
# "mix: <n> of A, <n> of B, <n> neither".
state_of() {  # folder
  local f s a=0 b=0 other=0
  for f in $files; do
    [ "${sumA[$f]}" = "${sumB[$f]}" ] && continue
    s=$(sum_of "$1/$f")
    if [ "$s" = "${sumA[$f]}" ]; then a=$((a + 1))
    elif [ "$s" = "${sumB[$f]}" ]; then b=$((b + 1))
    else other=$((other + 1)); fi
  done
  if [ $other -gt 0 ] || { [ $a -gt 0 ] && [ $b -gt 0 ]; }; then
    echo "mix: $a of A, $b of B, $other neither"
  elif [ $b -gt 0 ]; then echo B
  else echo A; fi
}

hidden_in() { ls -A "$1" | grep '^\.' | tr '\n' ' '; }

# One case: a name, the executable, the data folder, the columns to scale,
# the fit's arguments.
run_case() {  # name exe cols_file data_file "columns" arguments...
  local name=$1 exe=$2 cols=$3 data=$4 columns=$5
  shift 5
  [ -n "${CASES:-}" ] && [[ "$name" != *"$CASES"* ]] && return
  local args=("$@")
  local base="$work/$name"
  mkdir -p "$base/A"
  cp "$cols" "$base/A/cols.txt"
  cp "$data" "$base/A/data.csv"
  local t0 t1 tse
  (cd "$base/A" && "$exe" "${args[@]}" cols.txt data.csv out.txt > stdout.txt 2> stderr.txt) ||
    { echo "$name: the run on data A failed" >&2; return; }
  # B's whole run where the kills run: in a folder holding A's results (a
  # bootstrap replicate extends A's records).
  cp -r "$base/A" "$base/B"
  scaled "$data" $columns > "$base/B/data.csv"
  t0=$(date +%s.%N)
  (cd "$base/B" && "$exe" "${args[@]}" cols.txt data.csv out.txt > stdout.txt 2> stderr.txt) ||
    { echo "$name: the run on data B failed" >&2; return; }
  t1=$(date +%s.%N)
  local total
  total=$(echo "$t1 - $t0" | bc -l)
  files=$(results_of "$base/B")
  unset sumA sumB
  declare -gA sumA sumB
  local f informative=0
  for f in $files; do
    sumA[$f]=$(sum_of "$base/A/$f")
    sumB[$f]=$(sum_of "$base/B/$f")
    [ "${sumA[$f]}" != "${sumB[$f]}" ] && informative=$((informative + 1))
  done
  # The time from the start of the standard errors, and from the first
  # earlier result kept aside, to the end of the run, measured on runs of B
  # that are watched for them.
  local timings="random writing" marker="Starting std error computation"
  if grep -q "$marker" "$base/B/tarvex7engine.log" 2>/dev/null; then
    timings="random writing stderr"
    rm -rf "$base/W"
    mkdir -p "$base/W"
    cp "$base/B/cols.txt" "$base/B/data.csv" "$base/W/"
    (cd "$base/W" && exec "$exe" "${args[@]}" cols.txt data.csv out.txt > stdout.txt 2> stderr.txt) &
    local wpid=$!
    until grep -q "$marker" "$base/W/tarvex7engine.log" 2>/dev/null || [ ! -e "/proc/$wpid" ]; do
      sleep 0.01
    done
    t0=$(date +%s.%N)
    wait "$wpid"
    tse=$(echo "$(date +%s.%N) - $t0" | bc -l)
  fi
  # How long the earlier results are kept aside: from the first to the
  # last one's removal, on a watched run.
  local tcommit
  rm -rf "$base/W"
  cp -r "$base/A" "$base/W"
  cp "$base/B/data.csv" "$base/W/data.csv"
  (cd "$base/W" && exec "$exe" "${args[@]}" cols.txt data.csv out.txt > stdout.txt 2> stderr.txt) &
  wpid=$!
  if wait_for_commit "$base/W" "$wpid"; then
    local c0=${EPOCHREALTIME//[.,]/}
    while [ -e "/proc/$wpid" ] && result_kept_aside "$base/W"; do :; done
    tcommit=$((${EPOCHREALTIME//[.,]/} - c0))
    timings="$timings commit"
  fi
  wait "$wpid"
  [ -n "${TIMINGS:-}" ] && timings=$(for t in $timings; do [[ " $TIMINGS " == *" $t "* ]] && echo "$t"; done)
  printf '%-34s run %6.1f s, %d result files (%d differ between A and B)%s\n' \
    "$name" "$total" "$(echo "$files" | wc -w)" "$informative" \
    "${tcommit:+, results kept aside for $tcommit us}"

  local timing
  for timing in $timings; do
    local kills=0 mixedByKill=0 leftByKill=0 old=0 new=0 mixes=0 left=0 i state hidden
    for ((i = 0; i < per; ++i)); do
      local sig=${signals[$((i % ${#signals[@]}))]}
      [ "$timing" = commit ] && sig=KILL
      local dir="$base/kill-$timing-$i"
      rm -rf "$dir"
      cp -r "$base/A" "$dir"
      cp "$base/B/data.csv" "$dir/data.csv"
      rm -f "$dir/stdout.txt" "$dir/stderr.txt"
      (cd "$dir" && exec "$exe" "${args[@]}" cols.txt data.csv out.txt > stdout.txt 2> stderr.txt) &
      local pid=$!
      case $timing in
        random) sleep "$(awk -v t="$total" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * t }')" ;;
        writing) sleep "$(awk -v t="$total" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", t * (0.8 + 0.2 * rand()) }')" ;;
        stderr)
          # Until the log says the standard errors have begun.
          until grep -q "$marker" "$dir/tarvex7engine.log" 2>/dev/null || [ ! -e "/proc/$pid" ]; do
            sleep 0.01
          done
          sleep "$(awk -v t="$tse" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * t }')" ;;
        commit)
          # A delay drawn from the time the earlier results are kept aside.
          if wait_for_commit "$dir" "$pid"; then
            # (the time in microseconds, by the shell itself)
            local until=$((${EPOCHREALTIME//[.,]/} + RANDOM * tcommit / 32768))
            while ((${EPOCHREALTIME//[.,]/} < until)); do :; done
          fi ;;
      esac
      kill -s "$sig" "$pid" 2> /dev/null
      wait "$pid" 2> /dev/null
      kills=$((kills + 1))
      state=$(state_of "$dir")
      if [[ $state == mix* ]]; then
        mixedByKill=$((mixedByKill + 1))
        [ "$sig" != KILL ] && echo "  mix: $timing kill $i by SIG$sig: ${state#mix: }" >&2
      fi
      hidden=$(hidden_in "$dir")
      if [ "$sig" != KILL ] && [ -n "$hidden" ]; then
        leftByKill=$((leftByKill + 1))
        echo "  leftover: $timing kill $i by SIG$sig: $hidden" >&2
      fi
      # The next run in the folder, refused at its start.
      (cd "$dir" && exec "$exe" "${args[@]}" cols.txt absent.csv out.txt > next-stdout.txt 2> next-stderr.txt)
      state=$(state_of "$dir")
      case $state in
        A) old=$((old + 1)) ;;
        B) new=$((new + 1)) ;;
        *)
          mixes=$((mixes + 1))
          echo "  mix after the next run: $timing kill $i by SIG$sig: ${state#mix: }" >&2 ;;
      esac
      hidden=$(hidden_in "$dir")
      if [ -n "$hidden" ]; then
        left=$((left + 1))
        echo "  leftover after the next run: $timing kill $i by SIG$sig: $hidden" >&2
      fi
      rm -rf "$dir"
    done
    printf '  %-8s kills %3d   by the kill: mixes %3d, leftovers %3d   after the next run: A whole %3d, B whole %3d, mixes %3d, leftovers %3d\n' \
      "$timing" "$kills" "$mixedByKill" "$leftByKill" "$old" "$new" "$mixes" "$left"
  done
}

data=${DATA:-$root/examples/data.csv}
read -r -a fit_args <<< "${FIT_ARGS:-/xstderr 1}"
[ -x "$build/TARVEX7" ] && run_case "fit: example ${fit_args[*]}" "$build/TARVEX7" \
  "$root/examples/cols.txt" "$data" "3 4 5" "${fit_args[@]}"
[ -x "$build/TARVEX7-theoph" ] && run_case "theoph: /m 5 /xstderr 1" "$build/TARVEX7-theoph" \
  "$root/tests/models/theoph/cols.txt" "$root/tests/models/theoph/data.csv" "3 4" /m 5 /xstderr 1
[ -x "$build/TARVEX7" ] && run_case "bootstrap: example /m 4 /boot 3" "$build/TARVEX7" \
  "$root/examples/cols.txt" "$data" "3 4 5" /m 4 /boot 3
exit 0
