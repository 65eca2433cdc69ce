# Reference fits of the model indometh: exports R's Indometh data set (6
# subjects, 66 observations after a 25 mg intravenous bolus) to data.csv in
# the shape cols.txt maps, fits the model with nlme, computes the optima of
# the objectives that the estimation methods minimise by direct optimisation
# here, and writes the numbers the tests read to reference.txt ("key value
# value ..." per line).
#
# The model: C = A1 exp(-exp(lrc1) t) + A2 exp(-exp(lrc2) t), random effects
# on A1 and lrc2 (diagonal omega), CObs ~ N(C, CEps^2). Per subject, with
# h(eta) = sum_j log N(conc_j; f_j(eta), CEps^2) + log N(eta; 0, Omega) and
# etahat its mode, J = df/deta:
#   lb:      log N(y; f(etahat) - J etahat, J Omega J' + CEps^2 I), the
#            linearised likelihood of the conditional methods (method 3's
#            objective, equal at the mode to method 5's FOCE-ELS term
#            h(etahat) + log(2 pi) - log det(J'J/CEps^2 + Omega^-1)/2)
#   laplace: h(etahat) + log(2 pi) - log det(-H)/2, H the exact Hessian of h
#   fo:      log N(y; f(0), Z Omega Z' + CEps^2 I), Z = J at eta = 0
# Each optimum maximises the sum over subjects in (tvA1, tvlrc1, tvA2, tvlrc2,
# the logs of omega's diagonal, the log of CEps); nlme's own fit (Lindstrom
# and Bates' alternation) stops short of the lb optimum.
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-nlme)
library(nlme)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- as.data.frame(Indometh)
d$Subject <- as.character(d$Subject)
d <- d[order(as.numeric(d$Subject), d$time), ]
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, CONC",
             "#@ , h, mcg/mL",
             "# R's Indometh data set, exported by reference.R."), con)
write.table(data.frame(d$Subject, d$time, d$conc), con, sep = ", ", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
close(con)

fit <- nlme(conc ~ SSbiexp(time, A1, lrc1, A2, lrc2), data = Indometh,
            fixed = A1 + lrc1 + A2 + lrc2 ~ 1, random = pdDiag(A1 + lrc2 ~ 1),
            method = "ML")
fe <- fixef(fit)
sigma <- fit$sigma
omega <- diag(pdMatrix(fit$modelStruct$reStruct)[[1]] * sigma^2)[c("A1", "lrc2")]
note("nlme(conc ~ SSbiexp(time, A1, lrc1, A2, lrc2), fixed = A1 + lrc1 + A2 + lrc2 ~ 1,")
note("     random = pdDiag(A1 + lrc2 ~ 1), method = \"ML\")")
note("theta in model order: tvA1 tvlrc1 tvA2 tvlrc2 CEps; omega diagonal: nA1 nlrc2")
put("theta", fe[["A1"]], fe[["lrc1"]], fe[["A2"]], fe[["lrc2"]], sigma)
put("omega_diag", omega)
put("minus2ll", -2 * as.numeric(logLik(fit)))

ids <- unique(d$Subject)
put("subjects", as.numeric(ids))
subj <- lapply(ids, function(id) d[d$Subject == id, ])

# q = (tvA1, tvlrc1, tvA2, tvlrc2, log omega_nA1, log omega_nlrc2, log CEps)
pred <- function(q, eta, t) {
  A1 <- q[1] + eta[1]
  k1 <- exp(q[2])
  k2 <- exp(q[4] + eta[2])
  e1 <- exp(-k1 * t)
  e2 <- exp(-k2 * t)
  list(f = A1 * e1 + q[3] * e2, J = cbind(e1, -q[3] * k2 * t * e2),
       # second derivatives of f by (eta1, eta2): only d2f/deta2^2 is not 0
       f22 = q[3] * k2 * t * e2 * (k2 * t - 1))
}
h_of <- function(q, s, eta) {
  om <- exp(q[5:6])
  sum(dnorm(s$conc, pred(q, eta, s$time)$f, exp(q[7]), log = TRUE)) +
    sum(dnorm(eta, 0, sqrt(om), log = TRUE))
}
h_grad <- function(q, s, eta) {
  p <- pred(q, eta, s$time)
  as.numeric(t(p$J) %*% (s$conc - p$f)) / exp(2 * q[7]) - eta / exp(q[5:6])
}
h_hess <- function(q, s, eta) {
  p <- pred(q, eta, s$time)
  H <- -t(p$J) %*% p$J / exp(2 * q[7]) - diag(1 / exp(q[5:6]))
  H[2, 2] <- H[2, 2] + sum((s$conc - p$f) * p$f22) / exp(2 * q[7])
  H
}
mode_of <- function(q, s, eta = c(0, 0)) {
  eta <- optim(eta, function(e) -h_of(q, s, e), function(e) -h_grad(q, s, e),
               method = "BFGS", control = list(reltol = 1e-16, maxit = 1000))$par
  for (i in 1:50) {
    step <- solve(h_hess(q, s, eta), h_grad(q, s, eta))
    eta <- eta - step
    if (max(abs(step)) < 1e-13) break
  }
  eta
}
terms_of <- function(q, kind) {
  sapply(subj, function(s) {
    if (kind == "fo") {
      p <- pred(q, c(0, 0), s$time)
      V <- p$J %*% diag(exp(q[5:6])) %*% t(p$J) + exp(2 * q[7]) * diag(nrow(s))
      r <- s$conc - p$f
      return(-0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) +
                       sum(r * solve(V, r))))
    }
    eta <- mode_of(q, s)
    if (kind == "laplace")
      return(h_of(q, s, eta) + log(2 * pi) -
               0.5 * as.numeric(determinant(-h_hess(q, s, eta))$modulus))
    p <- pred(q, eta, s$time)
    V <- p$J %*% diag(exp(q[5:6])) %*% t(p$J) + exp(2 * q[7]) * diag(nrow(s))
    r <- s$conc - (p$f - as.numeric(p$J %*% eta))
    -0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) + sum(r * solve(V, r)))
  })
}
optimum <- function(kind, start) {
  nll <- function(q) -sum(terms_of(q, kind))
  o <- optim(start, nll, method = "BFGS", control = list(reltol = 1e-14, maxit = 5000))
  o <- optim(o$par, nll, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 20000))
  o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
  put(paste0(kind, "_theta"), o$par[1:4], exp(o$par[7]))
  put(paste0(kind, "_omega_diag"), exp(o$par[5:6]))
  put(paste0(kind, "_minus2ll"), 2 * o$value)
  o$par
}
start <- c(fe[["A1"]], fe[["lrc1"]], fe[["A2"]], fe[["lrc2"]], log(omega), log(sigma))

# ---- Per subject at nlme's estimates -----------------------------------------
# mode_ (etahat), laplace_, foce_ (the lb term) and agq7_ (the tensor-product
# 7-point Gauss-Hermite rule centred at etahat, scaled by the Cholesky factor
# of (-H)^-1); minus2ll_* are -2 times their sums.
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
agq <- function(q, s, eta, H, n) {
  rule <- gauss_hermite(n)
  L <- t(chol(solve(-H)))
  terms <- numeric(0)
  for (j in seq_len(n)) for (k in seq_len(n)) {
    z <- c(rule$z[j], rule$z[k])
    terms <- c(terms, log(rule$w[j] * rule$w[k]) + sum(z^2) +
                 h_of(q, s, eta + sqrt(2) * as.numeric(L %*% z)))
  }
  m <- max(terms)
  log(2 * det(L)) + m + log(sum(exp(terms - m)))
}
note("at nlme's estimates: mode_, laplace_, foce_, agq7_ per subject; minus2ll_* are")
note("-2 times their sums")
total <- c(laplace = 0, foce = 0, agq7 = 0)
foce <- terms_of(start, "lb")
lap <- terms_of(start, "laplace")
for (k in seq_along(ids)) {
  s <- subj[[k]]
  eta <- mode_of(start, s)
  terms <- c(laplace = lap[[k]], foce = foce[[k]],
             agq7 = agq(start, s, eta, h_hess(start, s, eta), 7))
  total <- total + terms
  put(paste0("mode_", ids[k]), eta)
  for (key in names(terms)) put(paste0(key, "_", ids[k]), terms[[key]])
}
for (key in names(total)) put(paste0("minus2ll_", key), -2 * total[[key]])

note("optima of the three objectives (see above): <kind>_theta in model order,")
note("<kind>_omega_diag, <kind>_minus2ll; lb is also method 5's FOCE-ELS optimum;")
note("fo_<subject> the subjects' first-order terms at the fo optimum")
for (kind in c("lb", "laplace")) optimum(kind, start)
fo <- optimum("fo", start)
foEach <- terms_of(fo, "fo")
for (k in seq_along(ids)) put(paste0("fo_", ids[k]), foEach[[k]])
writeLines(out, "reference.txt")
writeLines(out)
