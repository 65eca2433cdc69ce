# Reference fit of the model theoph: exports R's Theoph data set (12
# subjects, 132 rows, time 0 included) to data.csv in the shape cols.txt maps,
# fits the same model by maximum likelihood with nlme, and writes the numbers
# the tests read to reference.txt ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core, r-cran-nlme and r-cran-numderiv)
library(nlme)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- as.data.frame(Theoph)
d$Subject <- as.character(d$Subject)
# The dose (mg/kg) is given once, a bolus into Aa at time 0.
first <- !duplicated(d$Subject)
stopifnot(all(d$Time[first] == 0))
rows <- data.frame(ID = d$Subject, TIME = d$Time,
                   DOSE = ifelse(first, as.character(d$Dose), "."),
                   CONC = as.character(d$conc), MDV = 0)
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC, MDV",
             "#@ , h, mg/kg, mg/L, ",
             "# R's Theoph data set, exported by reference.R; \".\" marks an empty cell.",
             "# MDV 0 keeps the concentrations of 0 on the dose rows as observations."),
           con)
write.table(rows, con, sep = ", ", quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)

fit <- nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = Theoph,
            fixed = lKe + lKa + lCl ~ 1, random = pdDiag(lKa + lCl ~ 1),
            method = "ML")
fe <- fixef(fit)
sigma <- fit$sigma
omega <- diag(pdMatrix(fit$modelStruct$reStruct)[[1]] * sigma^2)[c("lKa", "lCl")]
re <- ranef(fit)

note("nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), fixed = lKe + lKa + lCl ~ 1,")
note("     random = pdDiag(lKa + lCl ~ 1), method = \"ML\")")
note("theta in model order: tvlKe tvlKa tvlCl CEps; omega diagonal: nlKa nlCl")
put("theta", fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], sigma)
put("omega_diag", omega)
put("loglik", as.numeric(logLik(fit)))
put("minus2ll", -2 * as.numeric(logLik(fit)))
note("nlme's standard errors of the fixed effects (tvlKe tvlKa tvlCl), from vcov(fit)")
put("theta_se_nlme", sqrt(diag(vcov(fit)))[c("lKe", "lKa", "lCl")])
note("per subject (data order): random effects nlKa nlCl, the log-likelihood of")
note("the observations given them (sum of normal log densities), and the SSfol")
note("predictions at the data's times")
ids <- unique(d$Subject)
put("subjects", as.numeric(ids))
for (id in ids) {
  s <- d[d$Subject == id, ]
  eta <- as.numeric(re[id, c("lKa", "lCl")])
  pred <- SSfol(s$Dose, s$Time, fe[["lKe"]], fe[["lKa"]] + eta[1], fe[["lCl"]] + eta[2])
  put(paste0("eta_", id), eta)
  put(paste0("dose_", id), s$Dose[1])
  put(paste0("subject_ll_", id), sum(dnorm(s$conc, pred, sigma, log = TRUE)))
  put(paste0("pred_", id), pred)
}

# ---- Marginal approximations at nlme's estimates, per subject --------------
# h(eta) = sum_j log N(conc_j; f_j(eta), sigma^2) + log N(eta; 0, Omega), with
# f the SSfol prediction at lKa + eta1, lCl + eta2; etahat its mode.
#   laplace_: h(etahat) + log(2 pi) - log det(-H)/2, H the Hessian of h at etahat
#   foce_:    log N(y; f(etahat) - J etahat, J Omega J' + sigma^2 I), J = df/deta
#             at etahat (the linearisation of the conditional estimation method)
#   agq7_, agq9_: the tensor-product n-point Gauss-Hermite rule centred at
#             etahat and scaled by the Cholesky factor of (-H)^-1
Omega <- diag(omega)
# SSfol gives its gradient when its parameters are plain variables.
ssfol_grad <- function(dose, time, lKe, lKa, lCl) SSfol(dose, time, lKe, lKa, lCl)
pred_grad <- function(s, eta) {
  f <- ssfol_grad(s$Dose, s$Time, fe[["lKe"]], fe[["lKa"]] + eta[1], fe[["lCl"]] + eta[2])
  list(f = as.numeric(f), J = attr(f, "gradient")[, c("lKa", "lCl"), drop = FALSE])
}
h_of <- function(s, eta) {
  f <- pred_grad(s, eta)$f
  sum(dnorm(s$conc, f, sigma, log = TRUE)) -
    0.5 * (2 * log(2 * pi) + log(det(Omega)) + sum(eta * solve(Omega, eta)))
}
h_grad <- function(s, eta) {
  pg <- pred_grad(s, eta)
  as.numeric(t(pg$J) %*% (s$conc - pg$f)) / sigma^2 - as.numeric(solve(Omega, eta))
}
h_hess <- function(s, eta, step = 1e-5) {
  H <- matrix(0, 2, 2)
  for (k in 1:2) {
    e <- c(0, 0)
    e[k] <- step
    H[, k] <- (h_grad(s, eta + e) - h_grad(s, eta - e)) / (2 * step)
  }
  (H + t(H)) / 2
}
mode_of <- function(s, eta) {
  for (i in 1:100) {
    step <- solve(h_hess(s, eta), h_grad(s, eta))
    eta <- eta - step
    if (max(abs(step)) < 1e-13) break
  }
  eta
}
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
agq <- function(s, eta, H, n) {
  rule <- gauss_hermite(n)
  L <- t(chol(solve(-H)))
  terms <- numeric(0)
  for (j in seq_len(n)) for (k in seq_len(n)) {
    z <- c(rule$z[j], rule$z[k])
    terms <- c(terms, log(rule$w[j] * rule$w[k]) + sum(z^2) +
                 h_of(s, eta + sqrt(2) * as.numeric(L %*% z)))
  }
  m <- max(terms)
  log(2 * det(L)) + m + log(sum(exp(terms - m)))
}
note("marginal approximations at nlme's estimates (see reference.R): mode_, laplace_,")
note("foce_, agq7_, agq9_ per subject; minus2ll_* are -2 times their sums")
total <- c(laplace = 0, foce = 0, agq7 = 0, agq9 = 0)
for (id in ids) {
  s <- d[d$Subject == id, ]
  eta <- mode_of(s, as.numeric(re[id, c("lKa", "lCl")]))
  H <- h_hess(s, eta)
  pg <- pred_grad(s, eta)
  V <- pg$J %*% Omega %*% t(pg$J) + sigma^2 * diag(nrow(s))
  r <- s$conc - (pg$f - as.numeric(pg$J %*% eta))
  terms <- c(laplace = h_of(s, eta) + log(2 * pi) -
               0.5 * as.numeric(determinant(-H)$modulus),
             foce = -0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) +
                              sum(r * solve(V, r))),
             agq7 = agq(s, eta, H, 7), agq9 = agq(s, eta, H, 9))
  total <- total + terms
  put(paste0("mode_", id), eta)
  for (k in names(terms)) put(paste0(k, "_", id), terms[[k]])
}
for (k in names(total)) put(paste0("minus2ll_", k), -2 * total[[k]])

# ---- First-order (FO) fit ----------------------------------------------------
# y_i ~ N(f(theta, 0), Z Omega Z' + sigma^2 I), Z = df/deta at eta = 0, maximised
# over tvlKe, tvlKa, tvlCl, the omega diagonal and sigma (logs of the variances).
fo_ll <- function(p, each = FALSE) {
  om <- diag(exp(p[4:5]))
  sg2 <- exp(2 * p[6])
  v <- sapply(ids, function(id) {
    s <- d[d$Subject == id, ]
    f <- ssfol_grad(s$Dose, s$Time, p[1], p[2], p[3])
    Z <- attr(f, "gradient")[, c("lKa", "lCl"), drop = FALSE]
    V <- Z %*% om %*% t(Z) + sg2 * diag(nrow(s))
    r <- s$conc - as.numeric(f)
    -0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) + sum(r * solve(V, r)))
  })
  if (each) v else sum(v)
}
start <- c(fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], log(omega), log(sigma))
fo <- optim(start, function(p) -fo_ll(p), method = "BFGS",
            control = list(reltol = 1e-14, maxit = 10000))
fo <- optim(fo$par, function(p) -fo_ll(p), method = "Nelder-Mead",
            control = list(reltol = 1e-15, maxit = 20000))
fo <- optim(fo$par, function(p) -fo_ll(p), method = "BFGS",
            control = list(reltol = 1e-15, maxit = 10000))
note("first-order (FO) maximum likelihood fit (see reference.R): fo_theta in model")
note("order, fo_omega_diag, fo_minus2ll and the subjects' FO terms at the optimum")
put("fo_theta", fo$par[1:3], exp(fo$par[6]))
put("fo_omega_diag", exp(fo$par[4:5]))
put("fo_minus2ll", 2 * fo$value)
foEach <- fo_ll(fo$par, each = TRUE)
for (k in seq_along(ids)) put(paste0("fo_", ids[k]), foEach[[k]])

# ---- Standard errors of the FO fit ---------------------------------------------
# The inverse of numDeriv's Hessian of the exact FO -log-likelihood at the FO
# optimum, in the engine's external packed coordinates: tvlKe, tvlKa, tvlCl,
# CEps (the residual standard deviation), then the omega variances nlKa, nlCl.
library(numDeriv)
fo_nll_external <- function(q) -fo_ll(c(q[1:3], log(q[5:6]), log(q[4])))
fo_q <- c(fo$par[1:3], exp(fo$par[6]), exp(fo$par[4:5]))
fo_cov <- solve(hessian(fo_nll_external, fo_q))
note("FO Hessian standard errors (numDeriv, exact FO likelihood at the FO optimum),")
note("packed external order tvlKe tvlKa tvlCl CEps omega_nlKa omega_nlCl; then the")
note("covariance of the same six, row by row")
put("fo_hessian_se", sqrt(diag(fo_cov)))
put("fo_hessian_cov", t(fo_cov))

# ---- Hessian standard errors of the conditional (Lindstrom-Bates) fit --------
# Two objectives of the packed internal vector x = (tvlKe, tvlKa, tvlCl, CEps,
# L_nlKa, L_nlCl), L_k the square root of omega's diagonal entry k, each a sum
# over subjects of the linearised Laplace term about the subject's etas eta:
#   -h(eta) + log det(H) / 2 - c g' H^-1 g / 2 - log(2 pi),
#   H = Z'Z / CEps^2 + Omega^-1,  g = Omega^-1 eta + Z'(f(eta) - y) / CEps^2,
# with h and f as above at the thetas of x:
#   held:     eta and Z = df/deta held as they are at nlme's estimates (the
#             mode there), c = 0.999: the linearised objective the conditional
#             engine minimises, with its etas and linearisation kept
#   marginal: eta the mode at x and Z taken there (g = 0, c irrelevant): the
#             linearised approximation of -log marginal likelihood at x
# Standard errors from the inverse of numDeriv's Hessian at nlme's estimates,
# in the engine's external packed order (omega variances, through 2 L_k).
lb_x0 <- c(fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], sigma, sqrt(omega))
lb_pred <- function(s, x, eta) {
  f <- ssfol_grad(s$Dose, s$Time, x[1], x[2] + eta[1], x[3] + eta[2])
  list(f = as.numeric(f), J = attr(f, "gradient")[, c("lKa", "lCl"), drop = FALSE])
}
lb_minus_h <- function(s, x, eta) {
  om <- diag(x[5:6]^2)
  -sum(dnorm(s$conc, lb_pred(s, x, eta)$f, x[4], log = TRUE)) +
    0.5 * (2 * log(2 * pi) + log(det(om)) + sum(eta * solve(om, eta)))
}
lb_grad <- function(s, x, eta) {
  p <- lb_pred(s, x, eta)
  as.numeric(t(p$J) %*% (p$f - s$conc)) / x[4]^2 + eta / x[5:6]^2
}
lb_mode <- function(s, x, eta, step = 1e-5) {
  for (i in 1:200) {
    H <- sapply(1:2, function(k) {
      e <- c(0, 0)
      e[k] <- step
      (lb_grad(s, x, eta + e) - lb_grad(s, x, eta - e)) / (2 * step)
    })
    move <- solve((H + t(H)) / 2, lb_grad(s, x, eta))
    eta <- eta - move
    if (max(abs(move)) < 1e-13) break
  }
  eta
}
lb_term <- function(s, x, eta, Z, cc) {
  H <- crossprod(Z) / x[4]^2 + diag(1 / x[5:6]^2)
  g <- as.numeric(t(Z) %*% (lb_pred(s, x, eta)$f - s$conc)) / x[4]^2 + eta / x[5:6]^2
  lb_minus_h(s, x, eta) + 0.5 * as.numeric(determinant(H)$modulus) -
    0.5 * cc * sum(g * solve(H, g)) - log(2 * pi)
}
lb_subjects <- lapply(ids, function(id) d[d$Subject == id, ])
lb_eta0 <- lapply(seq_along(ids), function(k)
  lb_mode(lb_subjects[[k]], lb_x0, as.numeric(re[ids[k], c("lKa", "lCl")])))
lb_Z0 <- lapply(seq_along(ids), function(k) lb_pred(lb_subjects[[k]], lb_x0, lb_eta0[[k]])$J)
lb_held <- function(x) sum(sapply(seq_along(ids), function(k)
  lb_term(lb_subjects[[k]], x, lb_eta0[[k]], lb_Z0[[k]], 0.999)))
lb_marginal <- function(x) sum(sapply(seq_along(ids), function(k) {
  eta <- lb_mode(lb_subjects[[k]], x, lb_eta0[[k]])
  lb_term(lb_subjects[[k]], x, eta, lb_pred(lb_subjects[[k]], x, eta)$J, 1)
}))
lb_external_se <- function(fun, x = lb_x0) {
  jac <- diag(c(1, 1, 1, 1, 2 * x[5:6]))
  sqrt(diag(jac %*% solve(hessian(fun, x)) %*% t(jac)))
}
note("conditional (Lindstrom-Bates) Hessian standard errors at nlme's estimates (see")
note("reference.R), external order tvlKe tvlKa tvlCl CEps omega_nlKa omega_nlCl: of the")
note("linearised objective with the etas and linearisation held, and of the linearised")
note("marginal likelihood with the etas re-estimated at every point")
put("foce_held_hessian_se", lb_external_se(lb_held))
put("foce_marginal_hessian_se", lb_external_se(lb_marginal))

# ---- Optima of the conditional objectives, by direct optimisation -------------
# Over the packed internal vector x as above, with every subject's etas at
# their mode at x: the lb objective is lb_marginal (the linearised likelihood
# at the modes, which the conditional engine reports, and at the modes also
# the FOCE-ELS objective of method 5); the Laplace objective takes the exact
# Hessian of h (central differences of its analytic gradient) instead of the
# linearised one.
laplace_marginal <- function(x) sum(sapply(seq_along(ids), function(k) {
  s <- lb_subjects[[k]]
  eta <- lb_mode(s, x, lb_eta0[[k]])
  H <- sapply(1:2, function(j) {
    e <- c(0, 0)
    e[j] <- 1e-5
    (lb_grad(s, x, eta + e) - lb_grad(s, x, eta - e)) / 2e-5
  })
  lb_minus_h(s, x, eta) + 0.5 * as.numeric(determinant((H + t(H)) / 2)$modulus) - log(2 * pi)
}))
# Searched over the logs of CEps and of the omega factor's diagonal.
conditional_optimum <- function(prefix, fun) {
  f <- function(q) fun(c(q[1:3], exp(q[4:6])))
  o <- optim(c(lb_x0[1:3], log(lb_x0[4:6])), f, method = "BFGS",
             control = list(reltol = 1e-14, maxit = 5000))
  o <- optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 20000))
  o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
  put(paste0(prefix, "theta"), o$par[1:3], exp(o$par[4]))
  put(paste0(prefix, "omega_diag"), exp(2 * o$par[5:6]))
  put(paste0(prefix, "minus2ll"), 2 * o$value)
  c(o$par[1:3], exp(o$par[4:6]))
}
note("optima by direct optimisation (see reference.R): lb_ of the linearised")
note("likelihood at the modes (method 3's objective, method 5's FOCE-ELS), laplace_")
note("of the Laplace approximation; theta in model order, omega_diag, minus2ll")
lb_opt <- conditional_optimum("lb_", lb_marginal)
conditional_optimum("laplace_", laplace_marginal)

# ---- Naive pooled fit ----------------------------------------------------------
# All observations as one subject without random effects; sigma is the maximum
# likelihood estimate sqrt(RSS / n).
np <- nls(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = d)
npSigma <- sqrt(sum(residuals(np)^2) / nrow(d))
note("naive pooled fit (nls), sigma = sqrt(RSS/n): np_theta in model order, np_minus2ll")
put("np_theta", coef(np)[["lKe"]], coef(np)[["lKa"]], coef(np)[["lCl"]], npSigma)
put("np_minus2ll", -2 * sum(dnorm(d$conc, fitted(np), npSigma, log = TRUE)))
# Variance inflation factors: the inverse of the Gauss-Newton information of
# the structural thetas, vcov / s^2, packed by rows as a lower triangle; and
# the linearised standard errors sqrt(diag) * sigma (maximum likelihood).
npVif <- (vcov(np) / summary(np)$sigma^2)[c("lKe", "lKa", "lCl"), c("lKe", "lKa", "lCl")]
note("naive pooled variance inflation factors (rows of the lower triangle) and linearised SEs")
put("np_vif_packed", npVif[1, 1], npVif[2, 1], npVif[2, 2], npVif[3, 1], npVif[3, 2], npVif[3, 3])
put("np_linearised_se", sqrt(diag(npVif)) * npSigma)
# The same linearised standard errors at the start lKe -2.5, lKa -4, lCl -3
# with sigma 1, where the Hessian of -LL is not positive definite.
library(numDeriv)
startJ <- jacobian(function(p) SSfol(d$Dose, d$Time, p[1], p[2], p[3]), c(-2.5, -4, -3))
note("linearised SEs at lKe -2.5, lKa -4, lCl -3, sigma 1")
put("np_start_linearised_se", sqrt(diag(solve(crossprod(startJ)))))
# Subject 1 alone at the pooled estimates: the diagonal of the inverse of
# its information matrix and the leverages of its observations.
s1 <- d[d$Subject == "1", ]
s1J <- jacobian(function(p) SSfol(s1$Dose, s1$Time, p[1], p[2], p[3]), coef(np)[c("lKe", "lKa", "lCl")])
s1G <- solve(crossprod(s1J))
note("subject 1 at the pooled estimates: VIF diagonal and observation leverages")
put("np_subject1_vif", diag(s1G))
put("np_subject1_leverage", rowSums((s1J %*% s1G) * s1J))

# ---- Final residuals ----------------------------------------------------------
# At given thetas (tvlKe tvlKa tvlCl), omega (diagonal) and sigma, per subject:
#   WRES:  the first-order (FO) linearisation at eta = 0: r = y - f(0),
#          V = G Omega G' + sigma^2 I with G = df/deta at eta = 0 (SSfol's
#          analytic gradient), WRES = L^-1 r with V = L L' (lower Cholesky)
#   CWRES: the same at the conditional mode etahat: r = y - (f(etahat) - G etahat),
#          V = G Omega G' + sigma^2 I with G at etahat
#   IWRES: (y - f(etahat)) / sigma
# and the epsilon shrinkage 1 - sd(IWRES) over all observations (sample sd).
# The modes are found by optim (BFGS) from zero, then polished by Newton steps.
final_residuals <- function(th, om, sg) {
  Om <- diag(om)
  pg <- function(s, eta) {
    f <- ssfol_grad(s$Dose, s$Time, th[1], th[2] + eta[1], th[3] + eta[2])
    list(f = as.numeric(f), G = attr(f, "gradient")[, c("lKa", "lCl"), drop = FALSE])
  }
  nlj <- function(s, eta)
    -sum(dnorm(s$conc, pg(s, eta)$f, sg, log = TRUE)) + 0.5 * sum(eta * solve(Om, eta))
  grad <- function(s, eta) {
    p <- pg(s, eta)
    -as.numeric(t(p$G) %*% (s$conc - p$f)) / sg^2 + as.numeric(solve(Om, eta))
  }
  whiten <- function(V, r) as.numeric(forwardsolve(t(chol(V)), r))
  res <- list(wres = numeric(0), cwres = numeric(0), iwres = numeric(0), modes = list())
  for (id in ids) {
    s <- d[d$Subject == id, ]
    n <- nrow(s)
    eta <- optim(c(0, 0), function(e) nlj(s, e), function(e) grad(s, e), method = "BFGS",
                 control = list(reltol = 1e-15, maxit = 1000))$par
    for (i in 1:50) {
      H <- matrix(0, 2, 2)
      for (k in 1:2) {
        e <- c(0, 0)
        e[k] <- 1e-5
        H[, k] <- (grad(s, eta + e) - grad(s, eta - e)) / 2e-5
      }
      step <- solve((H + t(H)) / 2, grad(s, eta))
      eta <- eta - step
      if (max(abs(step)) < 1e-14) break
    }
    p0 <- pg(s, c(0, 0))
    res$wres <- c(res$wres, whiten(p0$G %*% Om %*% t(p0$G) + sg^2 * diag(n), s$conc - p0$f))
    p <- pg(s, eta)
    res$cwres <- c(res$cwres, whiten(p$G %*% Om %*% t(p$G) + sg^2 * diag(n),
                                     s$conc - (p$f - as.numeric(p$G %*% eta))))
    res$iwres <- c(res$iwres, (s$conc - p$f) / sg)
    res$modes[[id]] <- eta
  }
  res$shrink <- 1 - sd(res$iwres)
  res
}
put_residuals <- function(prefix, r) {
  for (id in ids) put(paste0(prefix, "mode_", id), r$modes[[id]])
  put(paste0(prefix, "wres"), r$wres)
  put(paste0(prefix, "cwres"), r$cwres)
  put(paste0(prefix, "iwres"), r$iwres)
  put(paste0(prefix, "eps_shrink"), r$shrink)
}
note("final residuals (see reference.R), all observations in data order, with the")
note("modes they use and the epsilon shrinkage 1 - sd(IWRES): res_* at nlme's")
note("estimates (theta, omega_diag); start_res_* at the model's initial values")
note("start_res_theta (thetas then CEps) with omega start_res_omega_diag")
put_residuals("res_", final_residuals(c(fe[["lKe"]], fe[["lKa"]], fe[["lCl"]]), omega, sigma))
put("start_res_theta", -2.5, 0.5, -3, 1)
put("start_res_omega_diag", 0.1, 0.1)
put_residuals("start_res_", final_residuals(c(-2.5, 0.5, -3), c(0.1, 0.1), 1))

note("at the lb optimum: the Hessian standard errors of the linearised marginal")
note("likelihood (as foce_marginal_hessian_se) and the epsilon shrinkage of the")
note("final residuals (as res_eps_shrink)")
put("lb_marginal_hessian_se", lb_external_se(lb_marginal, lb_opt))
put("lb_res_eps_shrink", final_residuals(lb_opt[1:3], lb_opt[5:6]^2, lb_opt[4])$shrink)

# ---- Simulation at the model's initial values ----------------------------------
# The one-compartment model with first-order absorption in closed form (SSfol)
# at the model's initial fixed effects, every random effect 0: per subject the
# concentration at the grid 0, 6, 12, 18, 24 of /simn 4 /simmax 24, and at the
# subject's observation times; and for subject 1's dose at 0, 2, ..., 24.
note("closed-form predictions at the initial fixed effects (start_res_theta) with")
note("the random effects 0: sim_grid_<id> at times 0 6 12 18 24, sim_obs_<id> at")
note("the subject's observation times (data order), sim_even_1 with subject 1's")
note("dose at times 0 2 4 ... 24")
for (id in ids) {
  s <- d[d$Subject == id, ]
  put(paste0("sim_grid_", id), SSfol(s$Dose[1], c(0, 6, 12, 18, 24), -2.5, 0.5, -3))
  put(paste0("sim_obs_", id), SSfol(s$Dose[1], s$Time, -2.5, 0.5, -3))
}
put("sim_even_1", SSfol(d$Dose[d$Subject == "1"][1], seq(0, 24, 2), -2.5, 0.5, -3))

# ---- Predictive check at the model's initial values -----------------------------
# An independent simulation of the visual predictive check of
#   /predn 200 /predname "CObs;" /pcpi "5-50-95;"
# at the model's initial values (thetas start_res_theta, omega diagonal
# start_res_omega_diag, CEps 1): the bins of the default k-means binning of the
# observation times (the profiles all have 11 observations: 11 start centres,
# the mean time at each position; Lloyd's steps, at most 100), then 10000
# replicates of the data, each subject with random effects drawn from omega and
# every observation with its residual error, the simulated values pooled per
# bin over the replicates and their 5, 50 and 95 % quantiles taken by R's
# quantile(type = 6), the rule of the predictive check. pc_se_* are the
# Monte-Carlo standard errors of one 200-replicate check: the standard deviation
# of the same quantiles over the 50 blocks of 200 replicates.
note("predictive check at the initial values (see reference.R): pc_bin_centre,")
note("pc_bin_min, pc_bin_max of the k-means bins of the observation times;")
note("pc_sim_q05/q50/q95 per bin from 10000 simulated replicates (type-6 quantiles")
note("pooled per bin) and pc_se_q05/q50/q95, their standard errors for 200 replicates")
pcTheta <- c(-2.5, 0.5, -3)
pcOmega <- c(0.1, 0.1)
pcSigma <- 1
pcX <- d$Time
pcPos <- ave(seq_along(pcX), d$Subject, FUN = seq_along)
pcStart <- as.numeric(tapply(pcX, pcPos, mean))
pcKm <- kmeans(pcX, centers = pcStart, algorithm = "Lloyd", iter.max = 100)
pcOrder <- order(pcKm$centers[, 1])
pcCentres <- pcKm$centers[pcOrder, 1]
pcBin <- match(pcKm$cluster, pcOrder)
pcMid <- (head(pcCentres, -1) + tail(pcCentres, -1)) * 0.5
put("pc_bin_centre", pcCentres)
put("pc_bin_min", c(min(0, pcX), pcMid))
put("pc_bin_max", c(pcMid, max(0, pcX)))
set.seed(20261214)
pcReps <- 10000
pcSubj <- match(d$Subject, ids)
pcDose <- d$Dose
pcSim <- matrix(0, nrow(d), pcReps)
for (r in seq_len(pcReps)) {
  eta <- matrix(rnorm(2 * length(ids)), ncol = 2) %*% diag(sqrt(pcOmega))
  f <- SSfol(pcDose, pcX, pcTheta[1], pcTheta[2] + eta[pcSubj, 1],
             pcTheta[3] + eta[pcSubj, 2])
  pcSim[, r] <- as.numeric(f) + rnorm(nrow(d), 0, pcSigma)
}
pcBlock <- rep(seq_len(pcReps / 200), each = 200)
for (p in c(5, 50, 95)) {
  q <- sapply(seq_along(pcCentres), function(j)
    quantile(pcSim[pcBin == j, ], p / 100, type = 6, names = FALSE))
  se <- sapply(seq_along(pcCentres), function(j)
    sd(sapply(split(seq_len(pcReps), pcBlock), function(reps)
      quantile(pcSim[pcBin == j, reps], p / 100, type = 6, names = FALSE))))
  put(sprintf("pc_sim_q%02d", p), q)
  put(sprintf("pc_se_q%02d", p), se)
}

# ---- Maximum of the adaptive Gauss-Hermite likelihood -------------------------
# The exact marginal likelihood of the model (up to the quadrature error of the
# 9-point rule per random effect, centred at each subject's mode) maximised over
# tvlKe, tvlKa, tvlCl, the log variances of nlKa and nlCl and log sigma: the
# optimum an importance-sampling EM fit must reach with enough samples.
keep <- list(fe = fe, Omega = Omega, sigma = sigma)
agq_minus2ll <- function(p) {
  fe <<- c(lKe = p[1], lKa = p[2], lCl = p[3])
  Omega <<- diag(exp(p[4:5]))
  sigma <<- exp(p[6])
  total <- 0
  for (id in ids) {
    s <- d[d$Subject == id, ]
    eta <- mode_of(s, as.numeric(re[id, c("lKa", "lCl")]))
    total <- total + agq(s, eta, h_hess(s, eta), 9)
  }
  -2 * total
}
# A trial point where a subject's mode search fails counts as a bad point.
agq_safe <- function(p) tryCatch(agq_minus2ll(p), error = function(e) 1e10)
agq_opt <- optim(c(fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], log(omega), log(sigma)),
                 agq_safe, control = list(reltol = 1e-12, maxit = 3000))
agq_opt <- optim(agq_opt$par, agq_safe, method = "BFGS", control = list(reltol = 1e-14))
note("maximum of the 9-point adaptive Gauss-Hermite likelihood (see reference.R):")
note("agq9_opt_theta in model order (tvlKe tvlKa tvlCl CEps), agq9_opt_omega_diag,")
note("agq9_opt_minus2ll")
put("agq9_opt_theta", agq_opt$par[1:3], exp(agq_opt$par[6]))
put("agq9_opt_omega_diag", exp(agq_opt$par[4:5]))
put("agq9_opt_minus2ll", agq_opt$value)
fe <- keep$fe
Omega <- keep$Omega
sigma <- keep$sigma

# ---- Per-subject -LL at the initial estimates: FO and naive pooled ----------
# The model's initial estimates: tvlKe -2.5, tvlKa 0.5, tvlCl -3, CEps 1,
# omega diag(0.1, 0.1). naive pooled: every eta 0, each subject's minus sum of
# normal log densities; FO: the model linearised in eta at eta = 0, each
# subject's minus log N(y; f(0), J Omega J' + CEps^2 I), J = df/deta at 0.
init <- c(lKe = -2.5, lKa = 0.5, lCl = -3)
init_sigma <- 1
init_Omega <- diag(c(0.1, 0.1))
np_start <- fo_start <- numeric(0)
for (id in ids) {
  s <- d[d$Subject == id, ]
  lKe <- init[["lKe"]]; lKa <- init[["lKa"]]; lCl <- init[["lCl"]]
  f <- SSfol(s$Dose, s$Time, lKe, lKa, lCl)
  J <- attr(f, "gradient")[, c("lKa", "lCl"), drop = FALSE]
  f <- as.numeric(f)
  np_start <- c(np_start, -sum(dnorm(s$conc, f, init_sigma, log = TRUE)))
  V <- J %*% init_Omega %*% t(J) + diag(init_sigma^2, length(f))
  L <- chol(V)
  r <- backsolve(L, s$conc - f, transpose = TRUE)
  fo_start <- c(fo_start, sum(log(diag(L))) + 0.5 * sum(r^2) + 0.5 * length(f) * log(2 * pi))
}
note("per subject (data order) at the model's initial estimates (tvlKe -2.5, tvlKa 0.5,")
note("tvlCl -3, CEps 1, omega diag(0.1, 0.1)): -LL of the naive pooled method (every eta")
note("0) and of FO (linearised in eta at 0: y ~ N(f(0), J Omega J' + CEps^2 I))")
put("np_start_subject_minusll", np_start)
put("fo_start_subject_minusll", fo_start)

# ---- MAP-NP start (/xmapnp): passes from the initial estimates ---------------
# Each pass centres the random effects on their mean, fits the thetas to the
# pooled data with the random effects held there (least squares: the
# residual deviation is free in the fit and put back to CEps 1 after it),
# then takes each subject's MAP random effects at those thetas (CEps 1,
# omega diag(0.1, 0.1)). Pass 1 starts from zero random effects.
pooled_ss <- function(th, etas) {
  ss <- 0
  for (i in seq_along(ids)) {
    s <- d[d$Subject == ids[i], ]
    ss <- ss + sum((s$conc - SSfol(s$Dose, s$Time, th[1], th[2] + etas[i, 1], th[3] + etas[i, 2]))^2)
  }
  ss
}
map_etas <- function(th) t(sapply(seq_along(ids), function(i) {
  s <- d[d$Subject == ids[i], ]
  obj <- function(eta) sum((s$conc - SSfol(s$Dose, s$Time, th[1], th[2] + eta[1], th[3] + eta[2]))^2) / 2 +
    sum(eta^2 / diag(init_Omega)) / 2
  optim(c(0, 0), obj, method = "BFGS", control = list(reltol = 1e-15))$par
}))
note("MAP-NP passes from the initial estimates: the thetas of passes 1 to 3 (tvlKe tvlKa")
note("tvlCl) and the mean MAP random effects (nlKa nlCl) that passes 2 and 3 centre")
etas <- matrix(0, length(ids), 2)
th <- as.numeric(init)
for (pass in 1:3) {
  mean_eta <- colMeans(etas)
  etas <- sweep(etas, 2, mean_eta)
  th <- optim(th, pooled_ss, etas = etas, method = "BFGS",
              control = list(reltol = 1e-15, maxit = 2000))$par
  if (pass > 1) put(paste0("mapnp_mean_", pass), mean_eta)
  put(paste0("mapnp_theta_", pass), th)
  etas <- map_etas(th)
}

writeLines(out, "reference.txt")
writeLines(out)
