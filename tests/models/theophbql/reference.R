# Reference of the model folder theophbql: theoph's model (one compartment,
# first-order absorption, random effects on lKa and lCl, additive error) on
# a study simulated here, with a limit of quantification applied. Writes the
# study to data.csv in the shape cols.txt maps and the numbers the tests read
# to reference.txt ("key value value ..." per line).
#
# The likelihood of a censored observation (BLQ 1; CONC holds the limit) is
# the probability that the concentration lies below the limit,
# Phi((limit - prediction) / CEps). A subject's marginal likelihood is the
# integral over its random effects of exp(h(eta)),
#   h(eta) = sum over quantified observations of log N(conc; f(eta), CEps^2)
#          + sum over censored ones of log Phi((limit - f(eta)) / CEps)
#          + log N(eta; 0, Omega),
# f the closed-form prediction at lKa + eta1, lCl + eta2. The exact value is
# taken by adaptive Gauss-Hermite quadrature with 60 nodes per random effect
# (80 nodes agree to 1e-6 in all, checked below; the optima are searched with
# 40 nodes, 1e-6 off in -2LL).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core; takes about seven minutes)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- The study ------------------------------------------------------------------
# 16 subjects, one dose of 3.5 to 6 mg/kg at time 0, nine samples to 48 h;
# truth: tvlKe -2.45, tvlKa 0.45, tvlCl -3.2, CEps 0.6, omega diagonal 0.4
# (nlKa) and 0.06 (nlCl); the limit of quantification is 1 mg/L.
set.seed(5901)
truth <- c(-2.45, 0.45, -3.2, 0.6, 0.4, 0.06)
lloq <- 1
times <- c(0.5, 1, 2, 4, 8, 12, 24, 36, 48)
nsub <- 16
source("../theoph_closed_form.R")
study <- do.call(rbind, lapply(seq_len(nsub), function(id) {
  dose <- round(runif(1, 3.5, 6), 2)
  eta <- rnorm(2, 0, sqrt(truth[5:6]))
  y <- conc_of(dose, times, truth[1], truth[2] + eta[1], truth[3] + eta[2]) +
    rnorm(length(times), 0, truth[4])
  blq <- as.integer(y < lloq)
  data.frame(ID = id, TIME = times, DOSE = dose, CONC = ifelse(blq == 1, lloq, round(y, 3)),
             BLQ = blq)
}))
stopifnot(all(tapply(study$BLQ, study$ID, function(b) any(b == 0))))

con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC, BLQ",
             "#@ , h, mg/kg, mg/L, ",
             "# A study simulated by reference.R (seed 5901) with theoph's model; on a",
             "# row whose BLQ is 1 the concentration is below the limit of 1 mg/L that",
             "# CONC holds. The dose row carries no observation."),
           con)
ids <- unique(study$ID)
for (id in ids) {
  s <- study[study$ID == id, ]
  writeLines(sprintf("%d, 0, %s, ., 0", id, format(s$DOSE[1])), con)
  write.table(data.frame(s$ID, s$TIME, ".", s$CONC, s$BLQ), con, sep = ", ",
              quote = FALSE, row.names = FALSE, col.names = FALSE)
}
close(con)
subjects <- lapply(ids, function(id) study[study$ID == id, ])

# ---- A subject's h, its gradient and Hessian in eta, its mode ------------------
# x = (tvlKe, tvlKa, tvlCl, CEps, omega_nlKa, omega_nlCl); with censored FALSE
# the censored observations are left out of h.
lambda <- function(z) exp(dnorm(z, log = TRUE) - pnorm(z, log.p = TRUE))
h_of <- function(s, x, eta, censored = TRUE) {
  f <- pred_grad(s, x, eta)$f
  q <- s$BLQ == 0
  v <- sum(dnorm(s$CONC[q], f[q], x[4], log = TRUE)) -
    0.5 * (2 * log(2 * pi) + sum(log(x[5:6])) + sum(eta^2 / x[5:6]))
  if (censored) v <- v + sum(pnorm((s$CONC[!q] - f[!q]) / x[4], log.p = TRUE))
  v
}
h_grad <- function(s, x, eta, censored = TRUE) {
  pg <- pred_grad(s, x, eta)
  q <- s$BLQ == 0
  g <- as.numeric(t(pg$J[q, , drop = FALSE]) %*% (s$CONC[q] - pg$f[q])) / x[4]^2 - eta / x[5:6]
  if (censored && any(!q)) {
    z <- (s$CONC[!q] - pg$f[!q]) / x[4]
    g <- g - as.numeric(t(pg$J[!q, , drop = FALSE]) %*% lambda(z)) / x[4]
  }
  g
}
h_hess <- function(s, x, eta, censored = TRUE)
  hessian_of(function(e) h_grad(s, x, e, censored), eta)
mode_of <- function(s, x, censored = TRUE, eta = c(0, 0)) {
  # Quasi-Newton to the neighbourhood of the mode, then Newton's steps.
  o <- optim(eta, function(e) -h_of(s, x, e, censored), function(e) -h_grad(s, x, e, censored),
             method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  eta <- o$par
  for (i in 1:50) {
    move <- solve(h_hess(s, x, eta, censored), h_grad(s, x, eta, censored))
    eta <- eta - move
    if (max(abs(move)) < 1e-12) break
  }
  stopifnot(all(eigen(h_hess(s, x, eta, censored))$values < 0),
            max(abs(h_grad(s, x, eta, censored))) < 1e-8)
  eta
}

# ---- Marginal terms of one subject ------------------------------------------------
source("../gauss_hermite.R")
# The tensor-product n-point rule centred at the mode and laid along the
# eigenvectors of -H, each scaled by the inverse square root of its
# eigenvalue (../gauss_hermite.R), as the engine lays it: with a posterior
# as skewed as the censored observations make it, the 7-node rule along the
# Cholesky factor's axes instead differs by up to 5e-6 relative.
agq <- function(s, x, eta, H, n) {
  nodes <- agq2_nodes(eta, H, n)
  e1 <- nodes$e1; e2 <- nodes$e2
  lKa <- x[2] + e1; lCl <- x[3] + e2
  f <- sapply(seq_along(s$TIME), function(j)
    conc_of(s$DOSE[1], s$TIME[j], x[1], lKa, lCl))
  q <- s$BLQ == 0
  ll <- rep(0, nrow(f))
  if (any(q))
    ll <- rowSums(dnorm(matrix(s$CONC[q], nrow(f), sum(q), byrow = TRUE),
                        f[, q, drop = FALSE], x[4], log = TRUE))
  if (any(!q))
    ll <- ll + rowSums(pnorm((matrix(s$CONC[!q], nrow(f), sum(!q), byrow = TRUE) -
                                f[, !q, drop = FALSE]) / x[4], log.p = TRUE))
  ll <- ll - 0.5 * (2 * log(2 * pi) + sum(log(x[5:6])) + e1^2 / x[5] + e2^2 / x[6])
  agq2_sum(nodes, ll)
}
# Per subject: the mode, the exact marginal (`nodes` nodes), the Laplace
# approximation, the 7-node rule and, with the censored observations left
# out, the first-order conditional (linearised) term at the mode of h
# without them.
subject_terms <- function(s, x, nodes = 40) {
  eta <- mode_of(s, x)
  H <- h_hess(s, x, eta)
  exact <- agq(s, x, eta, H, nodes)
  q <- s$BLQ == 0
  etaq <- mode_of(s, x, censored = FALSE)
  pg <- pred_grad(s, x, etaq)
  J <- pg$J[q, , drop = FALSE]
  V <- J %*% diag(x[5:6]) %*% t(J) + x[4]^2 * diag(sum(q))
  r <- s$CONC[q] - (pg$f[q] - as.numeric(J %*% etaq))
  list(mode = eta,
       terms = c(exact = exact,
                 laplace = h_of(s, x, eta) + log(2 * pi) -
                   0.5 * as.numeric(determinant(-H)$modulus),
                 agq7 = agq(s, x, eta, H, 7),
                 foce = -0.5 * (sum(q) * log(2 * pi) + as.numeric(determinant(V)$modulus) +
                                  sum(r * solve(V, r)))))
}
totals <- function(x, what, nodes = 40)
  sum(sapply(subjects, function(s) subject_terms(s, x, nodes)$terms[[what]]))
# The exact -2LL at x, checked against 80 nodes.
exact_minus2ll <- function(x) {
  v <- -2 * totals(x, "exact", 60)
  stopifnot(abs(v + 2 * totals(x, "exact", 80)) < 1e-6)
  v
}

# ---- Optima -------------------------------------------------------------------------
# Over tvlKe, tvlKa, tvlCl and the logs of CEps and of the omega variances.
external <- function(p) c(p[1:3], exp(p[4:6]))
optimum <- function(what) {
  # A trial point where a subject's mode or quadrature cannot be formed is
  # rejected.
  f <- function(p) tryCatch(-totals(external(p), what), error = function(e) 1e10)
  o <- optim(c(truth[1:3], log(truth[4:6])), f, method = "BFGS",
             control = list(reltol = 1e-13, maxit = 1000))
  o <- optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-14, maxit = 5000))
  o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
  external(o$par)
}
x_exact <- optimum("exact")
x_laplace <- optimum("laplace")
# The first-order conditional (FOCE-ELS) objective, the censored observations
# left out, has its optimum searched from three starts (the truth, the model's
# initial values and a point away from both) by nlminb, then Nelder-Mead and
# BFGS; the starts must agree.
focels_optimum <- function() {
  f <- function(p) tryCatch(-totals(external(p), "foce"), error = function(e) 1e10)
  starts <- list(c(truth[1:3], log(truth[4:6])), c(-2.5, 0.5, -3, log(c(1, 0.1, 0.1))),
                 c(-2.3, 0.8, -3.4, log(c(0.4, 0.5, 0.03))))
  found <- lapply(starts, function(st) {
    o <- nlminb(st, f, control = list(rel.tol = 1e-14, x.tol = 1e-12, eval.max = 2000,
                                      iter.max = 1000))
    o <- optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 4000))
    o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    list(x = external(o$par), value = o$value)
  })
  values <- sapply(found, function(o) o$value)
  stopifnot(max(values) - min(values) < 1e-7)
  found[[which.min(values)]]$x
}
x_focels <- focels_optimum()
x_start <- c(-2.5, 0.5, -3, 1, 0.1, 0.1)  # the model's initial values

# The naive pooled log-likelihood (random effects 0, no prior) at x.
pooled <- function(x) sum(sapply(subjects, function(s) {
  f <- pred_grad(s, x, c(0, 0))$f
  q <- s$BLQ == 0
  sum(dnorm(s$CONC[q], f[q], x[4], log = TRUE)) +
    sum(pnorm((s$CONC[!q] - f[!q]) / x[4], log.p = TRUE))
}))

note("study simulated by this script (seed 5901): 16 subjects, 9 samples each, limit 1 mg/L")
put("truth", truth)
put("n_censored", sum(study$BLQ))
put("n_quantified", sum(study$BLQ == 0))

note("maximum of the exact likelihood: theta in model order (tvlKe tvlKa tvlCl CEps),")
note("omega_diag (nlKa nlCl); per subject (subjects): mode_, exact_, laplace_, agq7_")
note("and foce_ (the linearised term with the censored observations left out, at the")
note("mode without them); minus2ll_* are -2 times their sums")
put("theta", x_exact[1:4])
put("omega_diag", x_exact[5:6])
put("subjects", ids)
total <- c(exact = 0, laplace = 0, agq7 = 0, foce = 0)
for (k in seq_along(ids)) {
  st <- subject_terms(subjects[[k]], x_exact, 60)
  put(paste0("mode_", ids[k]), st$mode)
  for (w in names(st$terms)) put(paste0(w, "_", ids[k]), st$terms[[w]])
  total <- total + st$terms
}
for (w in names(total)) put(paste0("minus2ll_", w), -2 * total[[w]])
note("minus2ll: the exact -2LL at the maximum again (the key of an optimum's -2LL)")
put("minus2ll", -2 * total[["exact"]])
stopifnot(abs(-2 * total[["exact"]] - exact_minus2ll(x_exact)) < 1e-9)
# The Laplace approximation within 0.5 of the exact log-likelihood.
stopifnot(abs(total[["laplace"]] - total[["exact"]]) < 0.5)

note("at the model's initial values (start_theta, start_omega_diag): -2 times the")
note("exact, Laplace and 9-node adaptive quadrature log-likelihoods, and the naive")
note("pooled one (random effects 0)")
put("start_theta", x_start[1:4])
put("start_omega_diag", x_start[5:6])
start_terms <- sapply(subjects, function(s) {
  st <- subject_terms(s, x_start, 60)
  H <- h_hess(s, x_start, st$mode)
  c(st$terms[c("exact", "laplace")], agq9 = agq(s, x_start, st$mode, H, 9))
})
put("start_minus2ll_exact", exact_minus2ll(x_start))
put("start_minus2ll_laplace", -2 * sum(start_terms["laplace", ]))
put("start_minus2ll_agq9", -2 * sum(start_terms["agq9", ]))
put("start_minus2ll_pooled", -2 * pooled(x_start))
stopifnot(abs(sum(start_terms["laplace", ]) - sum(start_terms["exact", ])) < 0.5)

note("maximum of the Laplace approximation: laplace_opt_theta, laplace_opt_omega_diag,")
note("laplace_opt_minus2ll (its -2LL) and laplace_opt_minus2ll_exact (the exact one there)")
put("laplace_opt_theta", x_laplace[1:4])
put("laplace_opt_omega_diag", x_laplace[5:6])
put("laplace_opt_minus2ll", -2 * totals(x_laplace, "laplace"))
put("laplace_opt_minus2ll_exact", exact_minus2ll(x_laplace))

# A subject whose nine samples are all censored (subject 1's doses and times,
# every concentration below the limit of 1 mg/L): its terms at the initial
# values. Without a quantified observation the first-order conditional eta
# Hessian is Omega's inverse, and the 9-node quadrature of a run without
# /xfocehess 0 lays its nodes by it (agq9_omega).
note("a subject with all nine samples censored (subject 1's doses and times): -2 times")
note("its exact, Laplace, 9-node (by the curvature at the mode, and by Omega) and naive")
note("pooled terms at the initial values")
s99 <- transform(subjects[[1]], ID = 99, CONC = lloq, BLQ = 1L)
eta99 <- mode_of(s99, x_start)
H99 <- h_hess(s99, x_start, eta99)
f99 <- pred_grad(s99, x_start, c(0, 0))$f
put("allcensored_start_minus2ll_exact", -2 * agq(s99, x_start, eta99, H99, 60))
put("allcensored_start_minus2ll_laplace",
    -2 * (h_of(s99, x_start, eta99) + log(2 * pi) - 0.5 * as.numeric(determinant(-H99)$modulus)))
put("allcensored_start_minus2ll_agq9", -2 * agq(s99, x_start, eta99, H99, 9))
put("allcensored_start_minus2ll_agq9_omega",
    -2 * agq(s99, x_start, eta99, -diag(1 / x_start[5:6]), 9))
put("allcensored_start_minus2ll_pooled",
    -2 * sum(pnorm((s99$CONC - f99) / x_start[4], log.p = TRUE)))

note("maximum of the FOCE-ELS objective (censored observations left out):")
note("focels_opt_theta, focels_opt_omega_diag, focels_opt_minus2ll (its -2LL)")
put("focels_opt_theta", x_focels[1:4])
put("focels_opt_omega_diag", x_focels[5:6])
put("focels_opt_minus2ll", -2 * totals(x_focels, "foce"))

writeLines(out, "reference.txt")
