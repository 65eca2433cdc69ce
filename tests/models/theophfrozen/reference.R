# Reference of the model folder theophfrozen: theoph's model (one
# compartment, first-order absorption, random effects nlKa and nlCl on lKa
# and lCl, additive error) whose diagonal omega structure leaves out the
# covariance of nlKa and nlCl, which the initial omega states as 0.03 and
# every method holds there (frozen). Simulates a study of 30 subjects whose
# covariance is -0.02 (a held value the data do not bear out, where a fit
# that does not follow it with the free elements shows most), writes it to
# data.csv in the shape cols.txt maps, and writes the numbers the tests read
# to reference.txt ("key value value ..." per line).
#
# A subject's marginal likelihood is the integral over its random effects of
# exp(h(eta)),
#   h(eta) = sum over its observations of log N(conc; f(eta), CEps^2)
#          + log N(eta; 0, Omega),
# f the closed-form prediction at lKa + eta1, lCl + eta2 and Omega the whole
# 2 x 2 matrix (its covariance included). The exact value is taken by
# adaptive Gauss-Hermite quadrature with 30 nodes per random effect, laid
# along the eigenvectors of the curvature at the mode (../gauss_hermite.R);
# the maxima are searched with 20 nodes, and 20 and 50 nodes agree with 30
# to 1e-8 at each, checked below.
#
# Three maxima of the exact likelihood, each over tvlKe, tvlKa, tvlCl, CEps
# and the omega variances:
#   held: the covariance held at 0.03 (the model's fit; the methods'
#         target),
#   diag: the covariance held at 0 (the model without its frozen element),
#   full: the covariance estimated too.
# The sampling EM methods used to end near the diag maximum's variances
# (their M step wrote 0.03 over the moment of the unconstrained update).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core; takes a few minutes)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- The study ------------------------------------------------------------------
# 30 subjects, one dose of 3 to 6 mg/kg at time 0, ten samples to 24 h at
# theoph's times, each moved by a few per cent; truth: tvlKe -2.45, tvlKa
# 0.45, tvlCl -3.2, CEps 0.5, omega variances 0.16 (nlKa) and 0.08 (nlCl),
# covariance -0.02.
set.seed(8303)
truth <- c(-2.45, 0.45, -3.2, 0.5, 0.16, 0.08, -0.02)
held_cov <- 0.03
nominal <- c(0.25, 0.5, 1, 2, 3.5, 5, 7, 9, 12, 24)
nsub <- 30
source("../theoph_closed_form.R")
omega_of <- function(x) matrix(c(x[5], x[7], x[7], x[6]), 2, 2)
root <- chol(omega_of(truth))
study <- do.call(rbind, lapply(seq_len(nsub), function(id) {
  dose <- round(runif(1, 3, 6), 2)
  eta <- as.numeric(rnorm(2) %*% root)
  times <- round(nominal * exp(rnorm(length(nominal), 0, 0.05)), 2)
  y <- conc_of(dose, times, truth[1], truth[2] + eta[1], truth[3] + eta[2]) +
    rnorm(length(times), 0, truth[4])
  data.frame(ID = id, TIME = times, DOSE = dose, CONC = round(y, 3))
}))

con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC",
             "#@ , h, mg/kg, mg/L",
             "# A study simulated by reference.R (seed 8303) with theoph's model and a",
             "# covariance of -0.02 between nlKa and nlCl (the model holds 0.03). The",
             "# dose row carries no observation."),
           con)
ids <- unique(study$ID)
for (id in ids) {
  s <- study[study$ID == id, ]
  writeLines(sprintf("%d, 0, %s, .", id, format(s$DOSE[1])), con)
  write.table(data.frame(s$ID, s$TIME, ".", s$CONC), con, sep = ", ",
              quote = FALSE, row.names = FALSE, col.names = FALSE)
}
close(con)
subjects <- lapply(ids, function(id) study[study$ID == id, ])

# ---- A subject's h, its gradient and Hessian in eta, its mode ------------------
# x = (tvlKe, tvlKa, tvlCl, CEps, omega_nlKa, omega_nlCl, covariance)
h_of <- function(s, x, eta) {
  f <- pred_grad(s, x, eta)$f
  W <- omega_of(x)
  sum(dnorm(s$CONC, f, x[4], log = TRUE)) -
    0.5 * (2 * log(2 * pi) + log(det(W)) + sum(eta * solve(W, eta)))
}
h_grad <- function(s, x, eta) {
  pg <- pred_grad(s, x, eta)
  as.numeric(t(pg$J) %*% (s$CONC - pg$f)) / x[4]^2 - as.numeric(solve(omega_of(x), eta))
}
h_hess <- function(s, x, eta) hessian_of(function(e) h_grad(s, x, e), eta)
mode_of <- function(s, x, eta = c(0, 0)) {
  # Newton's steps from eta; from the quasi-Newton's end when they do not
  # reach the mode.
  newton <- function(eta) {
    for (i in 1:50) {
      H <- h_hess(s, x, eta)
      if (any(eigen(H, symmetric = TRUE)$values >= 0)) return(NULL)
      move <- solve(H, h_grad(s, x, eta))
      eta <- eta - move
      if (max(abs(move)) < 1e-12) return(eta)
    }
    NULL
  }
  found <- newton(eta)
  if (is.null(found)) {
    o <- optim(eta, function(e) -h_of(s, x, e), function(e) -h_grad(s, x, e),
               method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    found <- newton(o$par)
  }
  stopifnot(!is.null(found), max(abs(h_grad(s, x, found))) < 1e-8)
  found
}

# ---- A subject's exact marginal log-likelihood --------------------------------------
source("../gauss_hermite.R")
agq <- function(s, x, eta, H, n) {
  q <- agq2_nodes(eta, H, n)
  f <- sapply(seq_along(s$TIME), function(j)
    conc_of(s$DOSE[1], s$TIME[j], x[1], x[2] + q$e1, x[3] + q$e2))
  ll <- rowSums(dnorm(matrix(s$CONC, nrow(f), ncol(f), byrow = TRUE), f, x[4], log = TRUE))
  Wi <- solve(omega_of(x))
  ll <- ll - 0.5 * (2 * log(2 * pi) + log(det(omega_of(x))) +
                      Wi[1, 1] * q$e1^2 + 2 * Wi[1, 2] * q$e1 * q$e2 + Wi[2, 2] * q$e2^2)
  agq2_sum(q, ll)
}
# Each subject's mode starts from its mode at the last point evaluated.
modes <- lapply(subjects, function(s) c(0, 0))
subject_ll <- function(k, x, nodes) {
  eta <- mode_of(subjects[[k]], x, modes[[k]])
  modes[[k]] <<- eta
  agq(subjects[[k]], x, eta, h_hess(subjects[[k]], x, eta), nodes)
}
loglik <- function(x, nodes = 30) sum(sapply(seq_along(subjects), subject_ll, x = x, nodes = nodes))

# ---- Maxima -------------------------------------------------------------------------
# Over tvlKe, tvlKa, tvlCl, the logs of CEps and of the omega variances and,
# for the full maximum, the covariance; a trial point where omega is not
# positive definite, or a subject's mode or quadrature cannot be formed, is
# rejected.
external <- function(p, cov) c(p[1:3], exp(p[4:6]), if (is.null(cov)) p[7] else cov)
maximum <- function(cov, start) {
  f <- function(p) {
    x <- external(p, cov)
    if (x[5] * x[6] <= x[7]^2) return(1e10)
    tryCatch(-loglik(x, 20), error = function(e) 1e10)
  }
  p <- c(start[1:3], log(start[4:6]), if (is.null(cov)) start[7])
  o <- nlminb(p, f, control = list(rel.tol = 1e-15, x.tol = 1e-12, eval.max = 2000,
                                   iter.max = 500))
  o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 200))
  x <- external(o$par, cov)
  ll <- loglik(x)
  stopifnot(abs(ll - loglik(x, 20)) < 1e-8, abs(ll - loglik(x, 50)) < 1e-8)
  list(x = x, ll = ll)
}
held <- maximum(held_cov, truth)
diag0 <- maximum(0, held$x)
full <- maximum(NULL, held$x)

note("study simulated by this script (seed 8303): 30 subjects, 10 samples each;")
note("truth in model order (tvlKe tvlKa tvlCl CEps), omega nlKa, nlCl, covariance")
put("truth", truth)
note("maximum of the exact likelihood with the covariance held at 0.03 (the")
note("model's fit): theta in model order (tvlKe tvlKa tvlCl CEps), omega_diag")
note("(nlKa nlCl), omega_cov (held), loglik")
put("theta", held$x[1:4])
put("omega_diag", held$x[5:6])
put("omega_cov", held$x[7])
put("loglik", held$ll)
put("minus2ll", -2 * held$ll)
note("the maximum with the covariance held at 0 instead (diag_) and with it")
note("estimated (full_)")
put("diag_theta", diag0$x[1:4])
put("diag_omega_diag", diag0$x[5:6])
put("diag_loglik", diag0$ll)
put("full_theta", full$x[1:4])
put("full_omega", full$x[5:7])
put("full_loglik", full$ll)
writeLines(out, "reference.txt")
