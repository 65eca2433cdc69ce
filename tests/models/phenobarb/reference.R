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

# ---- Optimum of the default method's objective, by direct optimisation ---------
# Over x = (lCl, lV, CEps, omega sds) with every subject's etas at their mode
# at x: the linearised likelihood at the modes (first-order conditional
# estimation's objective, which the default method minimises; nlme's
# alternating fit stops near but not at it).
lb_minus_h <- function(s, x, eta) {
  f <- pheno(s, x[1] + eta[1], x[2] + eta[2])$f
  -sum(dnorm(s$conc, f, x[3], log = TRUE)) +
    0.5 * (2 * log(2 * pi) + sum(log(x[4:5]^2)) + sum(eta^2 / x[4:5]^2))
}
lb_grad <- function(s, x, eta) {
  p <- pheno(s, x[1] + eta[1], x[2] + eta[2])
  as.numeric(t(p$J) %*% (p$f - s$conc)) / x[3]^2 + eta / x[4:5]^2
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
lb_subjects <- lapply(ids, subject)
lb_eta0 <- lapply(ids, function(id) as.numeric(re[as.character(id), c("lCl", "lV")]))
lb_marginal <- function(x) sum(sapply(seq_along(ids), function(k) {
  s <- lb_subjects[[k]]
  eta <- lb_mode(s, x, lb_eta0[[k]])
  Z <- pheno(s, x[1] + eta[1], x[2] + eta[2])$J
  H <- crossprod(Z) / x[3]^2 + diag(1 / x[4:5]^2)
  lb_minus_h(s, x, eta) + 0.5 * as.numeric(determinant(H)$modulus) - log(2 * pi)
}))
lb_x0 <- c(fe[["lCl"]], fe[["lV"]], sigma, sqrt(omega))
# A trial point far out (a mode search that fails) counts as very bad.
f <- function(q) tryCatch(lb_marginal(c(q[1:2], exp(q[3:5]))), error = function(e) 1e10)
o <- optim(c(lb_x0[1:2], log(lb_x0[3:5])), f, method = "Nelder-Mead",
           control = list(reltol = 1e-15, maxit = 20000))
o <- optim(o$par, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
o <- optim(o$par, f, method = "Nelder-Mead", control = list(reltol = 1e-15, maxit = 20000))
note("optimum of the default method's objective (the linearised likelihood at the")
note("modes) by direct optimisation (see reference.R): theta in model order,")
note("omega_diag, minus2ll")
put("lb_theta", o$par[1:2], exp(o$par[3]))
put("lb_omega_diag", exp(2 * o$par[4:5]))
put("lb_minus2ll", 2 * o$value)

# ---- Naive pooled fit (method 6) -----------------------------------------------
# Every random effect at 0 and one residual deviation: the least-squares fit of
# the closed form to the pooled concentrations, by nls with the closed form's
# gradient. Its maximum-likelihood deviation is sqrt(RSS / n) and its
# log-likelihood, as logLik gives it, -n/2 (log(2 pi RSS / n) + 1): the
# Gaussian likelihood of method 6 at its optimum.
np_conc <- unlist(lapply(lb_subjects, function(s) s$conc))
np_model <- function(lCl, lV) {
  p <- lapply(lb_subjects, function(s) pheno(s, lCl, lV))
  f <- unlist(lapply(p, function(q) q$f))
  attr(f, "gradient") <- do.call(rbind, lapply(p, function(q) q$J))
  f
}
np <- nls(np_conc ~ np_model(lCl, lV), start = list(lCl = fe[["lCl"]], lV = fe[["lV"]]),
          control = nls.control(tol = 1e-9, maxiter = 200))
np_rss <- sum(resid(np)^2)
stopifnot(abs(as.numeric(logLik(np)) +
              length(np_conc) / 2 * (log(2 * pi * np_rss / length(np_conc)) + 1)) < 1e-9)
note("naive pooled fit (method 6): nls of the closed form to the pooled")
note("concentrations; theta in model order (CEps the ML deviation sqrt(RSS/n)), loglik")
put("np_theta", coef(np)[["lCl"]], coef(np)[["lV"]], sqrt(np_rss / length(np_conc)))
put("np_loglik", as.numeric(logLik(np)))

writeLines(out, "reference.txt")
