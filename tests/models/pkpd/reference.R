# Reference data and fits of the model pkpd: a joint pharmacokinetic and
# pharmacodynamic model with two observed variables and two residual-error
# terms. One compartment with first-order absorption gives the concentration
# C (observed as CObs, proportional error CEps); an effect compartment Ce
# follows it with the rate Ke0 and drives an Emax model E (observed as EObs,
# additive error EEps):
#
#   Ka = exp(tvlKa), Cl = exp(tvlCl + nlCl), V = exp(tvlV + nlV),
#   Ke0 = exp(tvlKe0), EC50 = exp(tvlEC50 + nlEC50)
#   dAa/dt = -Ka*Aa,  dA1/dt = Ka*Aa - Cl/V*A1,  dCe/dt = Ke0*(A1/V - Ce)
#   C = A1/V,  E = tvE0 + tvEmax*Ce/(EC50 + Ce)
#   CObs ~ N(C, (CEps*C)^2),  EObs ~ N(E, EEps^2)
#
# The thetas, in the model's order: tvlKa tvlCl tvlV tvlKe0 tvE0 tvEmax
# tvlEC50, then the error terms' standard deviations in term order, EEps
# (term 0) and CEps (term 1, the last theta: the main one).
#
# This script simulates 30 subjects from a stated truth (fixed seed), writes
# data.csv in the shape cols.txt maps, and computes from the closed-form
# solution of the model, independently of the engine:
#   - at the truth, per subject: the modes of the random effects, the Laplace
#     term (exact Hessian), the first-order conditional (FOCE-ELS) term
#     (Gauss-Newton Hessian of the linearised predictions) and the 7-point
#     adaptive Gauss-Hermite term;
#   - the optimum of the FOCE-ELS objective (method 5);
#   - the linearised objective of the Lindstrom-Bates engine (method 3) at
#     that optimum, where that engine ends;
#   - the exact maximum of the likelihood (adaptive Gauss-Hermite quadrature
#     of every subject's integral, 7 points per random effect), the target of
#     ZUDOD (method 1), with standard errors from the inverse Hessian.
# The numbers the tests read go to reference.txt ("key value value ..." per
# line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-numderiv; some ten minutes)
library(numDeriv)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- Simulated data ------------------------------------------------------------
set.seed(6060)
nsub <- 30
truth_theta <- c(tvlKa = 0, tvlCl = log(3), tvlV = log(30), tvlKe0 = log(0.5), tvE0 = 10,
                 tvEmax = 50, tvlEC50 = log(2), EEps = 3, CEps = 0.1)
truth_omega <- c(nlCl = 0.09, nlV = 0.04, nlEC50 = 0.16)
dose <- rep(c(50, 100, 200), length.out = nsub)
timesC <- c(0.5, 1, 2, 3, 4, 6, 8, 12, 24)
timesE <- c(0, 1, 2, 3, 4, 6, 8, 12, 24)

# Predictions of subject s at the thetas th for the random effects in the rows
# of E (m x 3): C at s$tC and E at s$tE, each a matrix (times x m).
predict_many <- function(s, th, E) {
  m <- nrow(E)
  ka <- exp(th[1])
  cl <- exp(th[2] + E[, 1])
  v <- exp(th[3] + E[, 2])
  ke0 <- exp(th[4])
  ec50 <- exp(th[7] + E[, 3])
  k <- cl / v
  a <- s$dose * ka / (v * (ka - k))
  conc <- sweep(exp(-outer(s$tC, k)) - exp(-ka * s$tC), 2, a, "*")
  te <- s$tE
  ce <- sweep(sweep(exp(-outer(te, k)) - exp(-ke0 * te), 2, ke0 - k, "/") -
                (exp(-ka * te) - exp(-ke0 * te)) / (ke0 - ka), 2, a * ke0, "*")
  ne <- length(te)
  ec <- matrix(ec50, ne, m, byrow = TRUE)
  list(C = conc, E = th[5] + th[6] * ce / (ec + ce))
}

eta_true <- sapply(truth_omega, function(w) rnorm(nsub, 0, sqrt(w)))
subjects <- vector("list", nsub)
rows <- list()
for (i in seq_len(nsub)) {
  s <- list(dose = dose[i], tC = timesC, tE = timesE)
  p <- predict_many(s, truth_theta, matrix(eta_true[i, ], 1))
  s$yC <- signif(as.numeric(p$C) * (1 + truth_theta[["CEps"]] * rnorm(length(timesC))), 5)
  s$yE <- signif(as.numeric(p$E) + truth_theta[["EEps"]] * rnorm(length(timesE)), 5)
  subjects[[i]] <- s
  times <- sort(unique(c(timesC, timesE)))
  conc <- ifelse(times %in% timesC, as.character(s$yC[match(times, timesC)]), ".")
  eff <- ifelse(times %in% timesE, as.character(s$yE[match(times, timesE)]), ".")
  rows[[i]] <- rbind(data.frame(ID = i, TIME = 0, AMT = as.character(dose[i]), CONC = ".",
                                EFF = "."),
                     data.frame(ID = i, TIME = times, AMT = ".", CONC = conc, EFF = eff))
}
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, AMT, CONC, EFF",
             "#@ , h, mg, mg/L, ",
             "# Simulated by reference.R (seed 6060): an oral dose into Aa at time 0, then",
             "# concentrations (CONC) and effects (EFF); \".\" marks an empty cell."),
           con)
write.table(do.call(rbind, rows), con, sep = ", ", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
close(con)

note("simulation truth (seed 6060, 30 subjects, doses 50 100 200 mg in turn): theta")
note("tvlKa tvlCl tvlV tvlKe0 tvE0 tvEmax tvlEC50 EEps CEps; omega diagonal nlCl nlV nlEC50")
put("truth_theta", truth_theta)
put("truth_omega_diag", truth_omega)

# ---- One subject's objectives ----------------------------------------------------
# Parameters as a list: th (the nine thetas), om (omega's diagonal).
params <- function(th, om) list(th = th, om = om, eeps = th[8], ceps = th[9])

# Minus the log joint density of subject s's observations and the random
# effects in the rows of E (the eta objective of the engine).
lnormal <- function(y, mu, sd) -0.5 * ((y - mu) / sd)^2 - log(sd) - 0.5 * log(2 * pi)
fx_many <- function(s, p, E) {
  pr <- predict_many(s, p$th, E)
  lc <- colSums(lnormal(s$yC, pr$C, abs(p$ceps * pr$C)))
  le <- colSums(lnormal(s$yE, pr$E, abs(p$eeps)))
  lp <- -0.5 * rowSums(sweep(E^2, 2, p$om, "/")) - 0.5 * (3 * log(2 * pi) + sum(log(p$om)))
  -(lc + le + lp)
}
fx <- function(s, p, e) fx_many(s, p, matrix(e, 1))

# Gradient and Hessian by central differences on one stencil of points.
stencil_derivatives <- function(s, p, e, h = 1e-4) {
  pts <- list(e)
  for (i in 1:3) {
    u <- replace(numeric(3), i, h)
    pts <- c(pts, list(e + u, e - u))
  }
  for (i in 1:2) for (j in (i + 1):3) {
    u <- replace(numeric(3), i, h)
    w <- replace(numeric(3), j, h)
    pts <- c(pts, list(e + u + w, e + u - w, e - u + w, e - u - w))
  }
  f <- fx_many(s, p, do.call(rbind, pts))
  g <- numeric(3)
  H <- matrix(0, 3, 3)
  for (i in 1:3) {
    g[i] <- (f[2 * i] - f[2 * i + 1]) / (2 * h)
    H[i, i] <- (f[2 * i] - 2 * f[1] + f[2 * i + 1]) / h^2
  }
  at <- 8
  for (i in 1:2) for (j in (i + 1):3) {
    H[i, j] <- H[j, i] <- (f[at] - f[at + 1] - f[at + 2] + f[at + 3]) / (4 * h^2)
    at <- at + 4
  }
  list(f = f[1], g = g, H = H)
}

# The mode of the eta objective: Newton steps with step halving.
find_mode <- function(s, p, e = numeric(3)) {
  for (it in 1:100) {
    d <- stencil_derivatives(s, p, e)
    ev <- eigen(d$H, symmetric = TRUE)
    Hp <- ev$vectors %*% diag(pmax(ev$values, 1e-6)) %*% t(ev$vectors)
    step <- -solve(Hp, d$g)
    a <- min(1, 1 / max(abs(step)))
    while (a > 1e-10 && !isTRUE(fx(s, p, e + a * step) <= d$f + 1e-13)) a <- a / 2
    e <- e + a * step
    if (max(abs(a * step)) < 1e-11) break
  }
  e
}

# Predictions stacked (C, then E), their derivatives by the random effects
# (central differences) and the residual variances.
stacked <- function(s, p, e, h = 1e-5) {
  pts <- rbind(e, do.call(rbind, lapply(1:3, function(i) {
    u <- replace(numeric(3), i, h)
    rbind(e + u, e - u)
  })))
  pr <- predict_many(s, p$th, pts)
  all <- rbind(pr$C, pr$E)
  Z <- sapply(1:3, function(i) (all[, 2 * i] - all[, 2 * i + 1]) / (2 * h))
  f <- all[, 1]
  nc <- length(s$tC)
  v <- c((p$ceps * f[1:nc])^2, rep(p$eeps^2, length(s$tE)))
  list(f = f, Z = Z, v = v, y = c(s$yC, s$yE))
}

# FOCE-ELS term: f(mode) + log det(Omega^-1 + Z' W Z)/2 - 3/2 log(2 pi).
foce_term <- function(s, p, e) {
  q <- stacked(s, p, e)
  H <- crossprod(q$Z / sqrt(q$v)) + diag(1 / p$om)
  fx(s, p, e) + 0.5 * as.numeric(determinant(H)$modulus) - 1.5 * log(2 * pi)
}
# Second derivatives by numDeriv's Richardson extrapolation, from steps
# 0.01 |x| + 0.001 (or 0.01 |x| where |x| > 1): its default steps are
# relative, and too small to differentiate at a value near 0.
exact_hessian <- function(f, x) {
  hessian(f, x, method.args = list(eps = 1e-3, d = 0.01, zero.tol = 1, r = 4, v = 2))
}
# Laplace term: the exact Hessian of the eta objective.
laplace_term <- function(s, p, e) {
  H <- exact_hessian(function(x) fx(s, p, x), e)
  fx(s, p, e) + 0.5 * as.numeric(determinant((H + t(H)) / 2)$modulus) - 1.5 * log(2 * pi)
}
# Adaptive Gauss-Hermite quadrature with n points per random effect, centred
# at the mode and scaled by the inverse square root of H.
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  ev <- eigen(J, symmetric = TRUE)
  list(z = ev$values, w = sqrt(pi) * ev$vectors[1, ]^2)
}
rules <- list()
grid_of <- function(n) {
  key <- as.character(n)
  if (is.null(rules[[key]])) {
    r <- gauss_hermite(n)
    idx <- as.matrix(expand.grid(1:n, 1:n, 1:n))
    rules[[key]] <<- list(z = matrix(r$z[idx], ncol = 3),
                          lw = rowSums(matrix(log(r$w[idx]), ncol = 3)))
  }
  rules[[key]]
}
# Minus the log of the subject's marginal likelihood. The grid's scaling B
# (B B' = H^-1) is the engine's: the eigenvectors of H, each divided by the
# square root of its eigenvalue (a Cholesky factor would rotate the grid, which
# changes a 7-point rule's value by some 1e-6).
agq_term <- function(s, p, e, H, n) {
  ev <- eigen((H + t(H)) / 2, symmetric = TRUE)
  B <- ev$vectors %*% diag(1 / sqrt(ev$values))
  r <- grid_of(n)
  pts <- t(e + sqrt(2) * B %*% t(r$z))
  terms <- r$lw + rowSums(r$z^2) - fx_many(s, p, pts)
  m <- max(terms)
  -(3 / 2 * log(2) - 0.5 * sum(log(ev$values)) + m + log(sum(exp(terms - m))))
}
gn_hessian <- function(s, p, e) {
  q <- stacked(s, p, e)
  crossprod(q$Z / sqrt(q$v)) + diag(1 / p$om)
}

# ---- At the truth: the terms of every subject ------------------------------------
p0 <- params(truth_theta, truth_omega)
modes <- lapply(seq_len(nsub), function(i) find_mode(subjects[[i]], p0))
note("per subject at the truth (theta, omega_diag): the modes of nlCl nlV nlEC50 and")
note("minus the log marginal likelihood by Laplace (exact Hessian), by the first-order")
note("conditional (FOCE-ELS) approximation and by 7-point adaptive quadrature (scaled by")
note("the exact Hessian); minus2ll_* are -2 times minus their sums")
put("theta", truth_theta)
put("omega_diag", truth_omega)
put("subjects", seq_len(nsub))
tot <- c(laplace = 0, foce = 0, agq7 = 0)
for (i in seq_len(nsub)) {
  s <- subjects[[i]]
  e <- modes[[i]]
  la <- laplace_term(s, p0, e)
  fo <- foce_term(s, p0, e)
  H <- exact_hessian(function(x) fx(s, p0, x), e)
  ag <- agq_term(s, p0, e, H, 7)
  put(paste0("mode_", i), e)
  put(paste0("laplace_", i), -la)
  put(paste0("foce_", i), -fo)
  put(paste0("agq7_", i), -ag)
  tot <- tot + c(la, fo, ag)
}
put("minus2ll_laplace", 2 * tot[["laplace"]])
put("minus2ll_foce", 2 * tot[["foce"]])
put("minus2ll_agq7", 2 * tot[["agq7"]])

# ---- Optima --------------------------------------------------------------------------
# Searched over q = (the seven fixed effects, log EEps, log CEps, the logs of
# omega's diagonal), warm-starting every subject's mode from the last one.
qparams <- function(q) params(c(q[1:7], exp(q[8:9])), exp(q[10:12]))
warm <- modes
foce_total <- function(q) {
  p <- qparams(q)
  sum(sapply(seq_len(nsub), function(i) {
    e <- find_mode(subjects[[i]], p, warm[[i]])
    warm[[i]] <<- e
    foce_term(subjects[[i]], p, e)
  }))
}
exact_total <- function(q, n = 7) {
  p <- qparams(q)
  sum(sapply(seq_len(nsub), function(i) {
    e <- find_mode(subjects[[i]], p, warm[[i]])
    warm[[i]] <<- e
    agq_term(subjects[[i]], p, e, gn_hessian(subjects[[i]], p, e), n)
  }))
}
q0 <- c(truth_theta[1:7], log(truth_theta[8:9]), log(truth_omega))
search <- function(fun, q) {
  o <- nlminb(q, fun, control = list(rel.tol = 1e-13, x.tol = 1e-11, iter.max = 500,
                                     eval.max = 2000))
  nlminb(o$par, fun, control = list(rel.tol = 1e-14, x.tol = 1e-12, iter.max = 500,
                                    eval.max = 2000))
}
put_fit <- function(prefix, q, value) {
  put(paste0(prefix, "theta"), q[1:7], exp(q[8:9]))
  put(paste0(prefix, "omega_diag"), exp(q[10:12]))
  put(paste0(prefix, "minus2ll"), 2 * value)
}

els <- search(foce_total, q0)
note("optimum of the FOCE-ELS objective (method 5): els_theta in model order,")
note("els_omega_diag, els_minus2ll")
put_fit("els_", els$par, els$objective)

# The Lindstrom-Bates engine (method 3) ends on this model where the
# FOCE-ELS objective has its optimum (its estimates agree with the optimum
# above to about 1e-4); what it reports there is its own linearised
# objective, with every subject's modes eta_i and derivatives Z_i taken at
# its estimates:
#   sum over subjects of f_i(eta_i) + log det(H_i)/2 - 0.999 g_i' H_i^-1 g_i / 2
#     - 3/2 log(2 pi),  H_i = Omega^-1 + Z_i' W_i Z_i,
#   g_i = Omega^-1 eta_i + Z_i' W_i (f - y)  (W_i = 1/variance),
# which differs from the FOCE-ELS objective because the proportional error's
# variance depends on the random effects: the linearised gradient g_i is not
# 0 at the mode.
lb_term <- function(s, p, e, Z) {
  q <- stacked(s, p, e)
  H <- crossprod(Z / sqrt(q$v)) + diag(1 / p$om)
  g <- e / p$om + as.numeric(t(Z) %*% ((q$f - q$y) / q$v))
  fx(s, p, e) + 0.5 * as.numeric(determinant(H)$modulus) - 0.5 * 0.999 * sum(g * solve(H, g)) -
    1.5 * log(2 * pi)
}
p_els <- qparams(els$par)
lb_total <- sum(sapply(seq_len(nsub), function(i) {
  e <- find_mode(subjects[[i]], p_els, warm[[i]])
  lb_term(subjects[[i]], p_els, e, stacked(subjects[[i]], p_els, e)$Z)
}))
note("method 3's linearised objective at the FOCE-ELS optimum (its estimates): -2 times")
note("minus the log-likelihood it reports")
put("lb_minus2ll", 2 * lb_total)

ml <- search(exact_total, els$par)
check9 <- exact_total(ml$par, n = 9)
# Standard errors in the engine's external coordinates: the nine thetas, then
# the omega variances.
nll_external <- function(x) exact_total(c(x[1:7], log(x[8:9]), log(x[10:12])))
x_ml <- c(ml$par[1:7], exp(ml$par[8:12]))
cov_ml <- solve(exact_hessian(nll_external, x_ml))
note("exact maximum-likelihood fit (ZUDOD's target, method 1) by adaptive Gauss-Hermite")
note("quadrature, 7 points per random effect: ml_theta, ml_omega_diag, ml_minus2ll;")
note("ml_minus2ll_agq9 at the same optimum with 9 points; ml_se the standard errors")
note("(inverse numDeriv Hessian), order: the nine thetas, then the omega variances")
put_fit("ml_", ml$par, ml$objective)
put("ml_minus2ll_agq9", 2 * check9)
put("ml_se", sqrt(diag(cov_ml)))

writeLines(out, "reference.txt")
