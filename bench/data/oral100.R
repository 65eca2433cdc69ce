# Writes oral100.csv: 100 subjects of theoph's one-compartment oral model
# (the theoph reference estimates, eleven samples each at Theoph's nominal
# times, doses of 3 to 6 mg/kg), the data set of the speed table's
# 100-subject rows. Run once: Rscript oral100.R (the file is kept).
set.seed(20261214)
lKe <- -2.4547; lKa <- 0.4657; lCl <- -3.2272; sigma <- 0.7093
sdKa <- sqrt(0.4142); sdCl <- sqrt(0.02786)
times <- c(0, 0.25, 0.5, 1, 2, 3.5, 5, 7, 9, 12, 24)
rows <- NULL
for (id in 1:100) {
  dose <- round(runif(1, 3, 6), 2)
  ka <- exp(lKa + rnorm(1, 0, sdKa)); cl <- exp(lCl + rnorm(1, 0, sdCl)); ke <- exp(lKe)
  conc <- dose * ke * ka / (cl * (ka - ke)) * (exp(-ke * times) - exp(-ka * times))
  conc <- round(conc + rnorm(length(times), 0, sigma), 3)
  rows <- rbind(rows, data.frame(ID = id, TIME = times, DOSE = c(dose, rep(NA, 10)),
                                 CONC = conc, MDV = 0))
}
out <- file("oral100.csv", "w")
writeLines("## ID, TIME, DOSE, CONC, MDV", out)
writeLines("# 100 simulated subjects of theoph's model (oral100.R); \".\" marks an empty cell.", out)
for (i in seq_len(nrow(rows))) {
  r <- rows[i, ]
  writeLines(sprintf("%d, %g, %s, %g, 0", r$ID, r$TIME,
                     if (is.na(r$DOSE)) "." else format(r$DOSE), r$CONC), out)
}
close(out)
