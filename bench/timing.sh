# Helpers of the bench scripts, sourced by them: the wall clock in seconds,
# the median of numbers given one per line, and the ratio of two figures to
# two decimals ("-" when the second is not a positive number).
now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
