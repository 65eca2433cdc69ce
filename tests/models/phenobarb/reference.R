# Reference fit of the model phenobarb: exports R's Phenobarb data set (59
# neonates, repeated intravenous doses of phenobarbital, 155 concentrations)
# to data.csv in the shape cols.txt maps, fits the same model by maximum
# likelihood with nlme (its phenoModel: one compartment, bolus doses,
# superposition), and writes the numbers the tests read to reference.txt
# ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-nlme)
library(nlme)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- as.data.frame(Phenobarb)
d$Subject <- as.numeric(as.character(d$Subject))
stopifnot(!any(!is.na(d$dose) & !is.na(d$conc)))
cell <- function(x) ifelse(is.na(x), ".", as.character(x))
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC",
             "#@ , h, ug/kg, ug/L",
             "# R's Phenobarb data set, exported by reference.R; \".\" marks an empty cell.",
             "# A row holds a dose (a bolus into A) or a concentration."),
           con)
write.table(data.frame(d$Subject, d$time, cell(d$dose), cell(d$conc)), con, sep = ", ",
            quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)

fit <- nlme(conc ~ phenoModel(Subject, time, dose, lCl, lV), data = Phenobarb,
            fixed = lCl + lV ~ 1, random = pdDiag(lCl + lV ~ 1), start = c(-5, 0),
            na.action = na.pass, naPattern = ~ !is.na(conc), method = "ML")
fe <- fixef(fit)
sigma <- fit$sigma
omega <- diag(pdMatrix(fit$modelStruct$reStruct)[[1]] * sigma^2)[c("lCl", "lV")]
re <- ranef(fit)

# The model's closed form: the concentration at each observation time is
# the sum over the doses given before it of dose / V exp(-Cl/V (t - tdose)),
# with Cl = exp(lCl) and V = exp(lV); with its gradient by (lCl, lV).
ids <- unique(d$Subject)
subject <- function(id) {
  s <- d[d$Subject == id, ]
  list(td = s$time[!is.na(s$dose)], dose = s$dose[!is.na(s$dose)],
       t = s$time[!is.na(s$conc)], conc = s$conc[!is.na(s$conc)])
}
pheno <- function(s, lCl, lV) {
  V <- exp(lV)
  K <- exp(lCl) / V
  f <- numeric(length(s$t))
  J <- matrix(0, length(s$t), 2, dimnames = list(NULL, c("lCl", "lV")))
  for (j in seq_along(s$t)) {
    tau <- s$t[j] - s$td[s$td < s$t[j]]
    a <- s$dose[s$td < s$t[j]] / V * exp(-K * tau)
    f[j] <- sum(a)
    J[j, ] <- c(sum(-a * K * tau), sum(a * (K * tau - 1)))
  }
  list(f = f, J = J)
}
# The closed form is nlme's phenoModel: its fitted values at nlme's estimates.
for (id in ids) {
  eta <- as.numeric(re[as.character(id), c("lCl", "lV")])
  f <- pheno(subject(id), fe[["lCl"]] + eta[1], fe[["lV"]] + eta[2])$f
  fitted_id <- fitted(fit)[names(fitted(fit)) == as.character(id)]
  stopifnot(max(abs(f - fitted_id)) < 1e-10 * max(abs(f)))
}

note("nlme(conc ~ phenoModel(Subject, time, dose, lCl, lV), fixed = lCl + lV ~ 1,")
note("     random = pdDiag(lCl + lV ~ 1), start = c(-5, 0), method = \"ML\")")
note("theta in model order: tvlCl tvlV CEps; omega diagonal: nlCl nlV")
put("theta", fe[["lCl"]], fe[["lV"]], sigma)
put("omega_diag", omega)
put("loglik", as.numeric(logLik(fit)))
put("minus2ll", -2 * as.numeric(logLik(fit)))
note("nlme's standard errors of the fixed effects (tvlCl tvlV), from vcov(fit)")
put("theta_se_nlme", sqrt(diag(vcov(fit)))[c("lCl", "lV")])
note("per subject (data order): random effects nlCl nlV and the closed-form")
note("predictions at the observation times")
put("subjects", ids)
for (id in ids) {
  eta <- as.numeric(re[as.character(id), c("lCl", "lV")])
  put(paste0("eta_", id), eta)
  put(paste0("pred_", id), pheno(subject(id), fe[["lCl"]] + eta[1], fe[["lV"]] + eta[2])$f)
}

writeLines(out, "reference.txt")
