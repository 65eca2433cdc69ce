# A visual predictive check drawn with base graphics from the files of a
# TARVEX7 predictive check of a continuous observed variable
# (predcheck0.csv, predcheck1.csv, predcheck2.csv): one page per observed
# variable and stratum, in vpc.pdf beside the files.
#   points   the observations (a value below the quantification limit,
#            "BLOQ", is left out)
#   lines    the observed quantiles per bin (solid) and the simulated ones,
#            all replicates pooled (dashed); the median red, the others blue
#   bands    for each quantile, the range between the first and the last
#            external percent (/pcpe) of the replicates' own quantiles
# Usage: Rscript vpc.R [folder]   (default: the current folder)
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) > 0) args[1] else "."
rd <- function(name)
  read.csv(file.path(dir, name), strip.white = TRUE, stringsAsFactors = FALSE)
obs <- rd("predcheck0.csv")
one <- rd("predcheck1.csv")
two <- rd("predcheck2.csv")
# Without simulated quantiles there is no line to draw: the check named no
# continuous observed variable (/predname), or no internal percent (/pcpi).
if (nrow(one) == 0) {
  message("vpc.R: ", file.path(dir, "predcheck1.csv"), " holds no data lines, ",
          "so there is nothing to draw; a check of a continuous observed ",
          "variable with internal percents writes them ",
          "(/predname \"CObs;\" /pcpi \"5-50-95;\")")
  quit(save = "no", status = 1)
}
obs$DV <- suppressWarnings(as.numeric(obs$DV))
pct <- function(q) as.numeric(sub("%", "", q))
panel <- function(d) paste0(d$ObsName, " (strata ", d$Strat1, ", ", d$Strat2, ", ", d$Strat3, ")")
colour <- function(q) if (q == 50) "red" else "blue"
pdf(file.path(dir, "vpc.pdf"))
for (p in unique(panel(one))) {
  o <- obs[panel(obs) == p, ]
  s1 <- one[panel(one) == p, ]
  s2 <- two[panel(two) == p, ]
  observed <- s2[s2$QE == "--", ]
  simulated <- s2[s2$QE != "--", ]
  ylim <- range(c(o$DV, s1$DV, simulated$DV, observed$DV0), na.rm = TRUE)
  plot(o$IVAR, o$DV, pch = 20, col = "grey50", ylim = ylim, main = p,
       xlab = "independent variable (bin centres)", ylab = s1$ObsName[1])
  for (q in unique(pct(s1$Q))) {
    band <- simulated[pct(simulated$QI) == q, ]
    qe <- sort(unique(pct(band$QE)))
    if (length(qe) >= 2) {
      lo <- band[pct(band$QE) == qe[1], ]
      hi <- band[pct(band$QE) == qe[length(qe)], ]
      polygon(c(lo$IVAR, rev(hi$IVAR)), c(lo$DV, rev(hi$DV)),
              col = adjustcolor(colour(q), alpha.f = 0.2), border = NA)
    }
    sim <- s1[pct(s1$Q) == q, ]
    lines(sim$IVAR, sim$DV, lty = 2, col = colour(q))
    ob <- observed[pct(observed$QI) == q, ]
    lines(ob$IVAR, ob$DV0, lwd = 2, col = colour(q))
  }
}
invisible(dev.off())
