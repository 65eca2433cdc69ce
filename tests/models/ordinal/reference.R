# Reference data and fits of the model ordinal: an ordered categorical
# observation SEV (grades 0 to 3) by a proportional-odds (cumulative logit)
# model, driven by the drug concentration CONC through an Emax effect on the
# logit, with a random effect per subject on the logit:
#
#   c1 = tvCut1, c2 = c1 + tvGap2, c3 = c2 + tvGap3
#   Eff = tvEmax*CONC/(exp(tvlEC50) + CONC),  L = Eff + nLogit
#   P(SEV >= k) = ilogit(L - c_k), k = 1, 2, 3;  nLogit ~ N(0, omega)
#
# This script simulates a data set from a stated truth (80 subjects, five
# dose groups, six grades each, a fixed seed), writes it to data.csv in the
# shape cols.txt maps, and computes, independently of the engine, each
# subject's marginal likelihood (the integral over nLogit) exactly, by
# adaptive Gauss-Hermite quadrature of 40 points (checked against R's
# integrate), by the Laplace approximation (exact second derivatives) and by
# 7- and 9-point quadrature; the maxima of the exact and of the Laplace
# likelihood; and, at the model's initial estimates, the distribution of the
# simulated grades that a predictive check draws (exact expectations and
# spreads, and R's own simulation of them). The numbers go to reference.txt
# ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-numderiv; about a minute)
# Rscript reference.R SEED DIR simulates with another seed into DIR (data.csv
# and reference.txt there), for checks on data that are not these.
library(numDeriv)

args <- commandArgs(trailingOnly = TRUE)
seed <- if (length(args) >= 1) as.integer(args[1]) else 6510L
outdir <- if (length(args) >= 2) args[2] else "."

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- Simulated data ------------------------------------------------------------
set.seed(seed)
nsub <- 80
dose_levels <- c(0, 10, 30, 100, 300)
dose <- rep(dose_levels, each = nsub / length(dose_levels))
times <- c(1, 2, 4, 8, 12, 24)
truth <- c(tvCut1 = 1.5, tvGap2 = 1.5, tvGap3 = 1.5, tvEmax = 4, tvlEC50 = log(2))
truth_omega <- 1
# The concentrations a one-compartment bolus gives (V 10 L, clearance
# 1 L/h, both log-normal between subjects), as a data column.
V <- 10 * exp(rnorm(nsub, 0, 0.2))
CL <- exp(rnorm(nsub, 0, 0.3))
eta <- rnorm(nsub, 0, sqrt(truth_omega))
cuts <- function(p) cumsum(p[1:3])
effect <- function(p, conc) p[4] * conc / (exp(p[5]) + conc)
# A grade drawn by inversion of one uniform u: the number of k with
# u < P(SEV >= k).
grade <- function(p, lin, u) {
  cc <- cuts(p)
  (u < plogis(lin - cc[1])) + (u < plogis(lin - cc[2])) + (u < plogis(lin - cc[3]))
}
subjects <- list()
rows <- list()
for (i in seq_len(nsub)) {
  conc <- signif(dose[i] / V[i] * exp(-CL[i] / V[i] * times), 4)
  sev <- grade(truth, effect(truth, conc) + eta[i], runif(length(times)))
  subjects[[i]] <- list(conc = conc, sev = sev, dose = dose[i])
  rows[[i]] <- data.frame(ID = i, TIME = times, DOSE = dose[i], CONC = conc, SEV = sev)
}
con <- file(file.path(outdir, "data.csv"), "w")
writeLines(c("## ID, TIME, DOSE, CONC, SEV",
             "#@ , h, mg, mg/L, ",
             sprintf("# Simulated by reference.R (seed %d): the grade SEV (0 to 3) and the", seed),
             "# concentration CONC six times after a dose of DOSE mg (not mapped)."),
           con)
write.table(do.call(rbind, rows), con, sep = ", ", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
close(con)

note(sprintf("simulation truth (seed %d, %d subjects): theta tvCut1 tvGap2 tvGap3", seed, nsub))
note("tvEmax tvlEC50, omega the variance of nLogit")
put("truth_theta", truth)
put("truth_omega", truth_omega)
put("subjects", seq_len(nsub))

# ---- One subject's likelihood ----------------------------------------------------
# With a = L - c_y and b = L - c_(y+1) (c_0 = -Inf, c_4 = +Inf),
#   P(SEV = y) = F(a) - F(b) = F(a) F(-b) (1 - exp(-(c_(y+1) - c_y))),
# F the logistic function, so log P is a sum of terms that stay accurate in
# both tails; d log P / dL = F(-a) - F(b) and d2 log P / dL2 = -(f(a) + f(b)),
# f = F(1 - F) the logistic density.
obs_pieces <- function(p, s, b) {
  cc <- c(-Inf, cuts(p), Inf)
  lin <- effect(p, s$conc) + b
  lo <- cc[s$sev + 1]
  hi <- cc[s$sev + 2]
  a <- lin - lo
  bb <- lin - hi
  list(ll = sum(plogis(a, log.p = TRUE) + plogis(-bb, log.p = TRUE) + log(-expm1(-(hi - lo)))),
       d1 = sum(plogis(-a) - plogis(bb)),
       d2 = -sum(dlogis(a) + dlogis(bb)))
}
cond_ll <- function(p, s, b) obs_pieces(p, s, b)$ll
# h(b): the subject's log-likelihood given b plus the log density of b.
h <- function(p, om, s, b) cond_ll(p, s, b) + dnorm(b, 0, sqrt(om), log = TRUE)
# The mode of h (h is strictly concave: Newton with step halving), and
# -h'' there.
mode_of <- function(p, om, s) {
  b <- 0
  for (it in 1:100) {
    o <- obs_pieces(p, s, b)
    g <- o$d1 - b / om
    H <- o$d2 - 1 / om
    step <- -g / H
    while (h(p, om, s, b + step) < h(p, om, s, b) - 1e-12 && abs(step) > 1e-14) step <- step / 2
    b <- b + step
    if (abs(step) < 1e-13) break
  }
  list(b = b, curv = -(obs_pieces(p, s, b)$d2 - 1 / om))
}
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
rules <- lapply(1:40, function(n) if (n %in% c(7, 9, 40)) gauss_hermite(n))
laplace <- function(p, om, s, m) h(p, om, s, m$b) + 0.5 * log(2 * pi) - 0.5 * log(m$curv)
agq <- function(p, om, s, m, n) {
  rule <- rules[[n]]
  sc <- 1 / sqrt(m$curv)
  terms <- log(rule$w) + rule$z^2 +
    sapply(m$b + sqrt(2) * sc * rule$z, function(b) h(p, om, s, b))
  top <- max(terms)
  log(sqrt(2) * sc) + top + log(sum(exp(terms - top)))
}
# The whole data set at thetas p and omega om: -2LL by the method ("exact"
# is the 40-point rule).
minus2ll <- function(p, om, method) {
  total <- 0
  for (s in subjects) {
    m <- mode_of(p, om, s)
    total <- total + switch(method, laplace = laplace(p, om, s, m),
                            exact = agq(p, om, s, m, 40))
  }
  -2 * total
}

# ---- Maxima of the exact and of the Laplace likelihood ------------------------------
# Searched over tvCut1, log tvGap2, log tvGap3, tvEmax, tvlEC50, log omega.
external <- function(q) list(p = c(q[1], exp(q[2:3]), q[4:5]), om = exp(q[6]))
fit <- function(method, start) {
  opt <- nlminb(start, function(q) {
    e <- external(q)
    minus2ll(e$p, e$om, method) / 2
  }, control = list(rel.tol = 1e-14, x.tol = 1e-12, iter.max = 500))
  e <- external(opt$par)
  list(q = opt$par, p = e$p, om = e$om, minus2ll = 2 * opt$objective)
}
start <- c(truth[[1]], log(truth[2:3]), truth[4:5], log(truth_omega))
exact <- fit("exact", start)
lap <- fit("laplace", exact$q)

# The 40-point rule against R's integrate at the exact optimum, subject by
# subject.
check <- 0
for (s in subjects) {
  m <- mode_of(exact$p, exact$om, s)
  f <- function(b) exp(sapply(b, function(x) h(exact$p, exact$om, s, x)) - h(exact$p, exact$om, s, m$b))
  ref <- log(integrate(f, -Inf, Inf, rel.tol = 1e-12)$value) + h(exact$p, exact$om, s, m$b)
  check <- max(check, abs(ref - agq(exact$p, exact$om, s, m, 40)))
}
stopifnot(check < 1e-8)

# Standard errors at the exact optimum: the inverse Hessian of -LL in the
# engine's external coordinates (the thetas, then omega).
nll_external <- function(x) minus2ll(x[1:5], x[6], "exact") / 2
x_opt <- c(exact$p, exact$om)
se <- sqrt(diag(solve(hessian(nll_external, x_opt))))

note("maximum of the exact likelihood (adaptive Gauss-Hermite quadrature, 40 points;")
note("each subject's value agrees with R's integrate within 1e-8): theta tvCut1")
note("tvGap2 tvGap3 tvEmax tvlEC50, omega_diag the variance of nLogit, -2LL, and")
note("standard errors (inverse numDeriv Hessian of -LL) of the thetas and omega")
put("theta", exact$p)
put("omega_diag", exact$om)
put("minus2ll", exact$minus2ll)
put("se", se)
note("maximum of the Laplace approximation: lapfit_theta, lapfit_omega_diag,")
note("lapfit_minus2ll")
put("lapfit_theta", lap$p)
put("lapfit_omega_diag", lap$om)
put("lapfit_minus2ll", lap$minus2ll)

# ---- Every subject at the exact optimum ---------------------------------------------
note("per subject at the exact optimum: mode_ the mode of the random effect,")
note("subject_ll_ the log-likelihood of its grades given the mode,")
note("laplace_, agq7_, agq9_, exact_ its marginal log-likelihood by the Laplace")
note("approximation, 7-, 9- and 40-point adaptive quadrature; minus2ll_* are -2")
note("times their sums")
total <- c(laplace = 0, agq7 = 0, agq9 = 0, exact = 0)
for (i in seq_len(nsub)) {
  s <- subjects[[i]]
  m <- mode_of(exact$p, exact$om, s)
  terms <- c(laplace = laplace(exact$p, exact$om, s, m), agq7 = agq(exact$p, exact$om, s, m, 7),
             agq9 = agq(exact$p, exact$om, s, m, 9), exact = agq(exact$p, exact$om, s, m, 40))
  total <- total + terms
  put(paste0("mode_", i), m$b)
  put(paste0("subject_ll_", i), cond_ll(exact$p, s, m$b))
  put(paste0("laplace_", i), terms[["laplace"]])
  put(paste0("agq7_", i), terms[["agq7"]])
  put(paste0("agq9_", i), terms[["agq9"]])
  put(paste0("exact_", i), terms[["exact"]])
}
put("minus2ll_laplace", -2 * total[["laplace"]])
put("minus2ll_agq7", -2 * total[["agq7"]])
put("minus2ll_agq9", -2 * total[["agq9"]])
put("minus2ll_exact", -2 * total[["exact"]])

# ---- Far in the tails, and one observation ------------------------------------------------
# The grades of subjects 1 (placebo) and 80 (the highest dose) given a random
# effect of -40 and of +40, where every P(SEV >= k) is within 1e-15 of 0 or
# of 1; and at the truth, CONC 2 and nLogit 0.3, P(SEV >= k) and the
# expected grade.
note("tail_ll_<id>: subject's log-likelihood given nLogit -40 and +40, at theta")
note("(the exact optimum); point_atleast P(SEV >= 1, 2, 3) and point_mean the")
note("expected grade at truth_theta, CONC 2, nLogit 0.3")
for (i in c(1, nsub)) put(paste0("tail_ll_", i), cond_ll(exact$p, subjects[[i]], -40),
                          cond_ll(exact$p, subjects[[i]], 40))
point_lin <- effect(truth, 2) + 0.3
put("point_atleast", plogis(point_lin - cuts(truth)))
put("point_mean", sum(plogis(point_lin - cuts(truth))))

# ---- The model's initial estimates -----------------------------------------------------
# Model.cpp's initial thetas and ModelStatic.cpp's initial omega.
model_start <- c(1, 1, 1, 2, 0)
model_omega <- 2
note("at the model's initial estimates (theta 1 1 1 2 0, omega 2): -2LL exact (40")
note("points), by the Laplace approximation and by 9-point quadrature")
put("start_minus2ll_exact", minus2ll(model_start, model_omega, "exact"))
put("start_minus2ll_laplace", minus2ll(model_start, model_omega, "laplace"))
start9 <- 0
for (s in subjects) start9 <- start9 + agq(model_start, model_omega, s,
                                            mode_of(model_start, model_omega, s), 9)
put("start_minus2ll_agq9", -2 * start9)

# ---- Simulated grades at the model's initial estimates ---------------------------------
# A predictive check draws each subject's nLogit from N(0, omega), then each
# grade. Per dose group and grade, the fraction of the group's observations
# with that grade in one replicate: its expectation, and its standard
# deviation over replicates, which the shared nLogit of a subject widens
# beyond the binomial one. Both exactly (expectations over nLogit by
# 60-point Gauss-Hermite quadrature of the normal), and from R's own
# simulation of 4000 replicates.
rule <- gauss_hermite(60)
nodes <- sqrt(2 * model_omega) * rule$z
weights <- rule$w / sqrt(pi)
# P(SEV = k | b) for each observation (rows) and grade k = 0..3 (columns).
grade_probs <- function(p, s, b) {
  cc <- cuts(p)
  lin <- effect(p, s$conc) + b
  up <- cbind(1, plogis(lin - cc[1]), plogis(lin - cc[2]), plogis(lin - cc[3]), 0)
  up[, 1:4] - up[, 2:5]
}
note("simulated grades at the model's initial estimates, per dose group (sim_doses):")
note("simfreq_<dose> the expected fraction of the group's observations with grade")
note("0, 1, 2, 3 in one replicate, simsd_<dose> its standard deviation over")
note("replicates (exact); rsimfreq_<dose>, rsimsd_<dose> the same from R's")
note("simulation of 4000 replicates (seed 1)")
put("sim_doses", dose_levels)
set.seed(1)
nrep <- 4000
for (d in dose_levels) {
  group <- subjects[sapply(subjects, function(s) s$dose == d)]
  nobs <- sum(sapply(group, function(s) length(s$sev)))
  mean_count <- numeric(4)
  var_count <- numeric(4)
  for (s in group) {
    P <- lapply(nodes, function(b) grade_probs(model_start, s, b))
    S <- sapply(P, colSums)                          # 4 x nodes: E[count | b]
    V <- sapply(P, function(x) colSums(x * (1 - x)))  # Var[count | b]
    m <- S %*% weights
    mean_count <- mean_count + m
    var_count <- var_count + V %*% weights + (S^2) %*% weights - m^2
  }
  freq <- mean_count / nobs
  sd <- sqrt(var_count) / nobs
  counts <- matrix(0, nrep, 4)
  for (r in seq_len(nrep)) {
    for (s in group) {
      y <- grade(model_start, effect(model_start, s$conc) + rnorm(1, 0, sqrt(model_omega)),
                 runif(length(s$conc)))
      counts[r, ] <- counts[r, ] + tabulate(y + 1, 4)
    }
  }
  rfreq <- colMeans(counts) / nobs
  rsd <- apply(counts, 2, sd) / nobs
  stopifnot(all(abs(rfreq - freq) < 5 * sd / sqrt(nrep)), all(abs(rsd / sd - 1) < 0.1))
  put(paste0("simfreq_", d), freq)
  put(paste0("simsd_", d), sd)
  put(paste0("rsimfreq_", d), rfreq)
  put(paste0("rsimsd_", d), rsd)
}

# ---- Residuals of the recorded variance ------------------------------------------
# The model has no error term: with each grade it records the expected grade
# E = sum_k P(SEV >= k) and its variance V = sum_k (2k - 1) P(SEV >= k) - E^2,
# so J = dE/dnLogit = sum_k dlogis(L - c_k) (../pearson_residuals.R).
source("../pearson_residuals.R")
residuals_at <- function(p, om, prefix) {
  moments <- function(k, b) {
    s <- subjects[[k]]
    x <- outer(effect(p, s$conc) + b, cuts(p), "-")
    E <- rowSums(plogis(x))
    list(y = s$sev, E = E, V = drop(plogis(x) %*% c(1, 3, 5)) - E^2, J = rowSums(dlogis(x)))
  }
  modes <- sapply(subjects, function(s) mode_of(p, om, s)$b)
  res <- pearson_residuals(nsub, moments, om, modes)
  for (k in names(res)) put(paste0(prefix, k), res[[k]])
}
note("residuals, every observation in data order: res_wres, res_cwres, res_iwres,")
note("res_weight at the exact optimum with the modes mode_; start_res_* at the")
note("model's initial estimates (theta 1 1 1 2 0, omega 2) with the modes computed")
note("here")
residuals_at(exact$p, exact$om, "res_")
residuals_at(model_start, model_omega, "start_res_")
writeLines(out, file.path(outdir, "reference.txt"))
writeLines(out[!grepl("^(mode|subject_ll|laplace|agq7|agq9|exact)_", out)])
