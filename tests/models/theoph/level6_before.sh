#!/bin/sh
# Writes level6_before.txt: the fixed effects, the random effects (subject by
# subject) and the omega entries of theoph's fits by the TARVEX7-theoph given
# (the build before the level-6 exponentials were kept by order, step and
# Jacobian), from each fit's S-PLUS dump. Run once with that build:
#   sh level6_before.sh /path/to/old/build/TARVEX7-theoph > level6_before.txt
set -eu
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "# theoph's fits (level 6) by the build before the exponential cache:"
echo "# fixed effects, random effects by subject, omega; from dmp.txt"
for fit in "foce_lb:/m 3" "laplace:/m 5 /xfocehess 0" "foce_els:/m 5" \
           "agq3:/m 5 /xnorderagq 3" "fo:/m 4"; do
  key=${fit%%:*} flags=${fit#*:}
  (cd "$work" && "$exe" $flags "$here/cols.txt" "$here/data.csv" out.txt > log.txt 2>&1)
  printf '%s ' "$key"
  awk '
    function nums(s,   n, a, i, out) {
      gsub(/"[^"]*"/, " ", s); gsub(/[=,()]/, " ", s)
      n = split(s, a, " "); out = ""
      for (i = 1; i <= n; ++i) if (a[i] ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/) out = out " " a[i]
      return out
    }
    /"fixed" = c\(/ { line = line nums($0) }
    /"random" = list/ { inr = 1; next }
    inr && /nrow = / { inr = 0 }
    inr && /as.numeric/ { next }
    inr { line = line nums($0) }
    /"omega" = matrix\(/ { om = 1; next }
    om { line = line nums($0); om = 0 }
    END { print substr(line, 2) }' "$work/dmp.txt"
done
