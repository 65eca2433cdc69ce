# Prints the estimates of a text report (out.txt) beside the true values of
# a simulation (truth.txt: "name value" and "omega name value" lines), with
# their standard errors when the report holds them:
#   awk -f tools/estimates-vs-truth.awk examples/truth.txt out.txt
# The last column is (estimate - truth) / standard error.

FNR == NR {  # truth.txt
  if ($1 == "omega" && NF == 3) truth["omega " $2] = $3
  else if (NF == 2 && $1 !~ /^#/) truth[$1] = $2
  next
}

# Fixed effects: "\ttheta[i] = value \t# name [unit]".
/^\ttheta\[[0-9]+\] = / {
  name = $5
  order[++n] = name
  estimate[name] = $3
  next
}

# The lower triangles of varFix, omega5 and stdOmega5: a header naming the
# columns, then one row per column; the last value of a row is its diagonal.
/^(varFix|omega5|stdOmega5) / {
  block = $1
  header = $0
  sub(/^[A-Za-z0-9]+ +/, "", header)
  gsub(/#/, " ", header)
  count = split(header, names, /[ \t]+/)
  k = 0
  for (i = 1; i <= count; ++i) if (names[i] != "") columns[++k] = names[i]
  rows = k
  row = 0
  next
}
block != "" && row < rows && NF > 0 {
  ++row
  name = columns[row]
  if (block == "varFix") se[name] = sqrt($NF)
  else if (block == "omega5") { order[++n] = "omega " name; estimate["omega " name] = $NF }
  else se["omega " name] = $NF
  if (row == rows) block = ""
  next
}

END {
  printf "%-16s %14s %14s %14s %10s\n", "parameter", "estimate", "std. error", "truth",
         "(est-true)/se"
  for (i = 1; i <= n; ++i) {
    name = order[i]
    line = sprintf("%-16s %14.6g", name, estimate[name])
    line = line ((name in se) ? sprintf(" %14.6g", se[name]) : sprintf(" %14s", "-"))
    line = line ((name in truth) ? sprintf(" %14.6g", truth[name]) : sprintf(" %14s", "-"))
    if ((name in se) && (name in truth) && se[name] > 0)
      line = line sprintf(" %10.2f", (estimate[name] - truth[name]) / se[name])
    print line
  }
}
