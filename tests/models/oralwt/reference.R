# Reference data and fit of the model oralwt: one compartment, an oral dose
# absorbed after a lag time, clearance that depends on body weight,
#
#   Cl = exp(tvlCl + dlCldlWT*log(WT/70) + nlCl), V = exp(tvlV + nlV),
#   Ka = exp(tvlKa + nlKa), Tlag = exp(tvlTlag)
#   CObs ~ N(C, CEps^2 + (CMultStdev*C)^2)
#
# This script simulates a data set from a stated truth (60 subjects, a fixed
# seed), writes it to data.csv in the shape cols.txt maps, and computes the
# exact maximum of the likelihood by adaptive Gauss-Hermite quadrature of
# every subject's integral over its three random effects, with standard
# errors from the Hessian of that likelihood. The numbers the tests read go
# to reference.txt ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-numderiv; it takes some minutes)
library(numDeriv)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# The concentration at times t after an oral dose at time 0, in closed form.
conc <- function(dose, t, Cl, V, Ka, tlag) {
  tau <- pmax(t - tlag, 0)
  Ke <- Cl / V
  dose * Ka / (V * (Ka - Ke)) * (exp(-Ke * tau) - exp(-Ka * tau))
}

# The data rows of subject i: the dose at time 0 (MDV 1), then the
# concentrations y at the times.
subject_rows <- function(i, dose, wt, times, y) {
  rbind(data.frame(ID = i, TIME = 0, DOSE = as.character(dose), WT = wt, CONC = ".", MDV = 1),
        data.frame(ID = i, TIME = times, DOSE = ".", WT = wt, CONC = as.character(y), MDV = 0))
}

# The data file: its column names, units and comment lines, then the rows.
write_data <- function(file, comments, rows) {
  con <- file(file, "w")
  writeLines(c("## ID, TIME, DOSE, WT, CONC, MDV", "#@ , h, mg, kg, mg/L, ", comments), con)
  write.table(do.call(rbind, rows), con, sep = ", ", quote = FALSE, row.names = FALSE,
              col.names = FALSE)
  close(con)
}

# ---- Simulated data ------------------------------------------------------------
set.seed(6013)
nsub <- 60
truth <- c(tvlCl = log(4), dlCldlWT = 0.75, tvlV = log(40), tvlKa = log(1.5),
           tvlTlag = log(0.3), CMultStdev = 0.1)
truth_sigma <- 0.05
truth_omega <- c(nlCl = 0.06, nlV = 0.04, nlKa = 0.16)
times <- c(0.5, 1, 1.5, 2, 3, 4, 6, 8, 12, 24)
wt <- round(runif(nsub, 40, 120), 1)
dose <- sample(c(100, 200), nsub, replace = TRUE)
eta <- sapply(truth_omega, function(w) rnorm(nsub, 0, sqrt(w)))
rows <- list()
subjects <- list()
for (i in seq_len(nsub)) {
  f <- conc(dose[i], times,
            exp(truth[["tvlCl"]] + truth[["dlCldlWT"]] * log(wt[i] / 70) + eta[i, 1]),
            exp(truth[["tvlV"]] + eta[i, 2]), exp(truth[["tvlKa"]] + eta[i, 3]),
            exp(truth[["tvlTlag"]]))
  s <- sqrt(truth_sigma^2 + (truth[["CMultStdev"]] * f)^2)
  y <- round(f + rnorm(length(times), 0, s), 4)
  subjects[[i]] <- list(dose = dose[i], lw = log(wt[i] / 70), y = y)
  rows[[i]] <- subject_rows(i, dose[i], wt[i], times, y)
}
write_data("data.csv",
           c("# Simulated by reference.R (seed 6013): an oral dose into Aa at time 0",
             "# (MDV 1), then ten concentrations per subject; \".\" marks an empty cell."),
           rows)

# A second data set, lagkink/data.csv: a lag time of 0.5 h, a sampling time
# at 0.5 h, and a smaller residual error, so that the maximum of the
# likelihood in tvlTlag sits at a kink (a sample taken just before the dose
# enters sees none of it, one just after sees some); the tests fit it to
# see that such a maximum is not taken for a theta left short of it.
write_lagkink <- function() {
  set.seed(77)
  n <- 60
  th <- c(tvlCl = log(4), dlCldlWT = 0.95, tvlV = log(40), tvlKa = log(1.5),
          tvlTlag = log(0.5), CMultStdev = 0.09)
  sg <- 0.02
  om <- c(0.06, 0.04, 0.16)
  tk <- c(0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 12, 24)
  w <- round(runif(n, 40, 120), 1)
  ds <- sample(c(100, 200), n, replace = TRUE)
  e <- sapply(om, function(v) rnorm(n, 0, sqrt(v)))
  r <- list()
  for (i in 1:n) {
    f <- conc(ds[i], tk, exp(th[1] + th[2] * log(w[i] / 70) + e[i, 1]), exp(th[3] + e[i, 2]),
              exp(th[4] + e[i, 3]), exp(th[5]))
    y <- round(f + rnorm(length(tk), 0, sqrt(sg^2 + (th[6] * f)^2)), 4)
    r[[i]] <- subject_rows(i, ds[i], w[i], tk, y)
  }
  dir.create("lagkink", showWarnings = FALSE)
  write_data("lagkink/data.csv",
             c("# Simulated by ../reference.R (seed 77): a lag time of 0.5 h and a sample",
               "# at 0.5 h; \".\" marks an empty cell."),
             r)
}
write_lagkink()

note("simulation truth (seed 6013, 60 subjects): theta tvlCl dlCldlWT tvlV tvlKa")
note("tvlTlag CMultStdev CEps, omega diagonal nlCl nlV nlKa")
put("truth_theta", truth, truth_sigma)
put("truth_omega_diag", truth_omega)

# ---- Exact likelihood by adaptive Gauss-Hermite quadrature --------------------
# Subject i's integral of exp(h(eta)), h(eta) = sum_j log N(y_j; f_j(eta), s_j^2)
# + log N(eta; 0, Omega): the tensor-product rule of n points per random
# effect centred at the mode of h and scaled by the Cholesky factor of the
# inverse of minus h's Hessian there.
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
rules <- list()
grid_of <- function(n) {
  if (is.null(rules[[as.character(n)]])) {
    r <- gauss_hermite(n)
    idx <- as.matrix(expand.grid(1:n, 1:n, 1:n))
    rules[[as.character(n)]] <<- list(z = matrix(r$z[idx], ncol = 3),
                                      lw = rowSums(matrix(log(r$w[idx]), ncol = 3)))
  }
  rules[[as.character(n)]]
}
# p: tvlCl dlCldlWT tvlV tvlKa tvlTlag CMultStdev CEps; om: omega diagonal.
# pts: one row per random-effect vector; the log-likelihood of the subject's
# observations at each.
obs_ll <- function(s, p, pts) {
  nt <- length(times)
  np <- nrow(pts)
  f <- conc(s$dose, rep(times, np),
            exp(p[1] + p[2] * s$lw + rep(pts[, 1], each = nt)),
            exp(p[3] + rep(pts[, 2], each = nt)), exp(p[4] + rep(pts[, 3], each = nt)),
            exp(p[5]))
  sd <- sqrt(p[7]^2 + (p[6] * f)^2)
  colSums(matrix(dnorm(rep(s$y, np), f, sd, log = TRUE), nrow = nt))
}
modes <- matrix(0, nsub, 3)
subject_ll <- function(i, p, om, n) {
  s <- subjects[[i]]
  h <- function(e) obs_ll(s, p, matrix(e, 1)) - 0.5 * sum(e^2 / om)
  # The mode: a quasi-Newton search from the subject's last mode, then
  # Newton steps on Richardson-extrapolated derivatives, so that the mode and
  # the curvature (and the likelihood) do not depend on where the search
  # began.
  e <- optim(modes[i, ], function(x) -h(x), method = "BFGS",
             control = list(reltol = 1e-12, maxit = 500))$par
  for (it in 1:4) {
    H <- hessian(function(x) -h(x), e)
    step <- solve(H, grad(function(x) -h(x), e))
    e <- e - step
    if (max(abs(step)) < 1e-10) break
  }
  modes[i, ] <<- e
  H <- hessian(function(x) -h(x), e)
  L <- t(chol(solve(H)))
  r <- grid_of(n)
  pts <- t(e + sqrt(2) * L %*% t(r$z))
  lh <- obs_ll(s, p, pts) - 0.5 * colSums(t(pts)^2 / om) -
    0.5 * (3 * log(2 * pi) + sum(log(om)))
  terms <- r$lw + rowSums(r$z^2) + lh
  m <- max(terms)
  3 / 2 * log(2) + log(det(L)) + m + log(sum(exp(terms - m)))
}
# Parameters of the search: the five thetas, log CMultStdev, log CEps and
# the logs of the omega diagonal.
total_ll <- function(q, n = 7) {
  p <- c(q[1:5], exp(q[6:7]))
  sum(sapply(seq_len(nsub), subject_ll, p = p, om = exp(q[8:10]), n = n))
}
start <- c(truth[1:5], log(truth[["CMultStdev"]]), log(truth_sigma), log(truth_omega))
opt <- nlminb(start, function(q) -total_ll(q, n = 5))
opt <- nlminb(opt$par, function(q) -total_ll(q, n = 7),
              control = list(rel.tol = 1e-12, x.tol = 1e-10))
check9 <- total_ll(opt$par, n = 9)

# Standard errors in the engine's external coordinates: the seven thetas
# (CEps last), then the omega variances.
nll_external <- function(x) -total_ll(c(x[1:5], log(x[6:7]), log(x[8:10])))
x_opt <- c(opt$par[1:5], exp(opt$par[6:10]))
cov_opt <- solve(hessian(nll_external, x_opt))

note("exact maximum-likelihood fit by adaptive Gauss-Hermite quadrature, 7 points")
note("per random effect (343 per subject): theta tvlCl dlCldlWT tvlV tvlKa tvlTlag")
note("CMultStdev CEps, omega diagonal, -2LL; minus2ll_agq9 is -2LL at the same")
note("optimum with 9 points")
put("theta", x_opt[1:7])
put("omega_diag", x_opt[8:10])
put("minus2ll", 2 * opt$objective)
put("minus2ll_agq9", -2 * check9)
note("standard errors at the optimum (inverse numDeriv Hessian of the exact")
note("-log-likelihood), in the order of theta, then omega_diag")
put("se", sqrt(diag(cov_opt)))

# ---- The likelihood at the model's initial estimates ----------------------------
# Model.cpp's initial thetas and CEps and ModelStatic.cpp's initial omega
# (0.1 on the diagonal), by the same 7-point quadrature: what method 5
# computes with /xnorderagq 7 /n 0, an independent check of the model's
# predictions (lag time and weight included) and of its error model.
modes[] <- 0
model_start <- c(1, 0.3, 3.4, 0, -0.9, log(0.2), log(0.1), log(rep(0.1, 3)))
note("-2LL by the 7-point quadrature at the model's initial estimates")
put("minus2ll_agq7_model_start", -2 * total_ll(model_start, n = 7))

writeLines(out, "reference.txt")
