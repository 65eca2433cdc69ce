# Reference fits of the model cbpp: exports lme4's cbpp data set (15 herds,
# 56 rows) to data.csv in the shape cols.txt maps, fits the same model with
# lme4's glmer by the Laplace approximation and by adaptive Gauss-Hermite
# quadrature with 9 points, and writes the numbers the tests (and the
# estimation methods checked on this model) read to reference.txt
# ("key value value ..." per line).
#
# The per-herd terms are computed here from the model's own log-likelihood,
# the full binomial log pmf (binomial coefficient included), integrated over
# the herd's random effect b ~ N(0, omega):
#   h(b) = sum_j log Binomial(incidence_j; size_j, plogis(x_j + b)) + log N(b; 0, omega)
#   Laplace: h(bhat) + log(2 pi)/2 - log(-h''(bhat))/2, bhat the mode of h
#   AGQ(n):  log(sqrt(2) s sum_k w_k exp(z_k^2) exp(h(bhat + sqrt(2) s z_k))),
#            s = (-h''(bhat))^(-1/2), (z_k, w_k) the n-point Gauss-Hermite rule.
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-lme4)
library(lme4)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- cbpp
d$herd <- as.character(d$herd)
d$period <- as.numeric(as.character(d$period))
d <- d[order(as.numeric(d$herd), d$period), ]
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, INCIDENCE, SIZE, PERIOD",
             "# lme4's cbpp data set, exported by reference.R; the period is the time."), con)
write.table(data.frame(d$herd, d$period, d$incidence, d$size, d$period), con, sep = ", ",
            quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)

# Gauss-Hermite rule for the weight exp(-z^2) (Golub-Welsch).
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}

# The conditional log-likelihood of one herd, its derivatives by b, and h.
cond_ll <- function(s, x, b) sum(dbinom(s$incidence, s$size, plogis(x + b), log = TRUE))
h <- function(s, x, b, omega) cond_ll(s, x, b) + dnorm(b, 0, sqrt(omega), log = TRUE)
h1 <- function(s, x, b, omega) sum(s$incidence - s$size * plogis(x + b)) - b / omega
h2 <- function(s, x, b, omega) {
  p <- plogis(x + b)
  -sum(s$size * p * (1 - p)) - 1 / omega
}
mode_of <- function(s, x, omega, b = 0) {
  for (i in 1:100) {
    step <- h1(s, x, b, omega) / h2(s, x, b, omega)
    b <- b - step
    if (abs(step) < 1e-14) break
  }
  b
}
laplace <- function(s, x, omega, b) h(s, x, b, omega) + 0.5 * log(2 * pi) -
  0.5 * log(-h2(s, x, b, omega))
agq <- function(s, x, omega, b, n) {
  rule <- gauss_hermite(n)
  sc <- 1 / sqrt(-h2(s, x, b, omega))
  terms <- sapply(seq_len(n), function(k)
    log(rule$w[k]) + rule$z[k]^2 + h(s, x, b + sqrt(2) * sc * rule$z[k], omega))
  m <- max(terms)
  log(sqrt(2) * sc) + m + log(sum(exp(terms - m)))
}
linear <- function(beta, s) beta[[1]] + beta[[2]] * (s$period == 2) +
  beta[[3]] * (s$period == 3) + beta[[4]] * (s$period == 4)

ids <- unique(d$herd)
report <- function(fit, prefix) {
  beta <- fixef(fit)
  omega <- as.numeric(VarCorr(fit)$herd)
  re <- ranef(fit)$herd
  put(paste0(prefix, "theta"), beta)
  put(paste0(prefix, "omega"), omega)
  put(paste0(prefix, "minus2ll_lme4"), -2 * as.numeric(logLik(fit)))
  total <- c(laplace = 0, agq7 = 0, agq9 = 0)
  for (id in ids) {
    s <- d[d$herd == id, ]
    x <- linear(beta, s)
    eta <- re[id, "(Intercept)"]
    b <- mode_of(s, x, omega, eta)
    terms <- c(laplace = laplace(s, x, omega, b), agq7 = agq(s, x, omega, b, 7),
               agq9 = agq(s, x, omega, b, 9))
    total <- total + terms
    put(paste0(prefix, "eta_", id), eta)
    put(paste0(prefix, "mode_", id), b)
    put(paste0(prefix, "subject_ll_", id), cond_ll(s, x, eta))
    put(paste0(prefix, "laplace_", id), terms[["laplace"]])
    put(paste0(prefix, "agq7_", id), terms[["agq7"]])
    put(paste0(prefix, "agq9_", id), terms[["agq9"]])
  }
  put(paste0(prefix, "minus2ll_laplace"), -2 * total[["laplace"]])
  put(paste0(prefix, "minus2ll_agq7"), -2 * total[["agq7"]])
  put(paste0(prefix, "minus2ll_agq9"), -2 * total[["agq9"]])
}

form <- cbind(incidence, size - incidence) ~ factor(period) + (1 | herd)
laplaceFit <- glmer(form, family = binomial, data = d)
agqFit <- glmer(form, family = binomial, data = d, nAGQ = 9)

note("glmer(cbind(incidence, size - incidence) ~ period + (1 | herd), binomial)")
note("theta in model order: b1 b2 b3 b4; omega: the variance of nherd")
note("per herd (data order): eta_ the conditional mode reported by glmer, mode_ the")
note("mode of h computed here, subject_ll_ the binomial log-likelihood given eta_,")
note("laplace_, agq7_, agq9_ the herd's marginal log-likelihood approximations;")
note("minus2ll_* are -2 times their sums (minus2ll_lme4 as glmer reports it)")
put("subjects", as.numeric(ids))
note("Laplace fit (nAGQ = 1)")
report(laplaceFit, "")
note("adaptive quadrature fit (nAGQ = 9), keys prefixed agq9fit_")
report(agqFit, "agq9fit_")
note("glmer's deviance with nAGQ > 1 leaves out the saturated model's log-likelihood;")
note("with it added back it is the full -2LL of the 9-point quadrature fit.")
note("glmer's Laplace value (minus2ll_lme4) differs from minus2ll_laplace, the Laplace")
note("approximation at glmer's own estimates, in the 4th decimal: glmer evaluates the")
note("log-determinant term with working weights that are not quite those at the mode.")
put("agq9fit_minus2ll_lme4_full", -2 * as.numeric(logLik(agqFit)) - 2 * sum(dbinom(d$incidence, d$size, d$incidence / d$size, log = TRUE)))
# ---- Residuals of the recorded variance ------------------------------------------
# The model has no error term: with each incidence it records the binomial
# mean E = size p and variance V = size p (1 - p), p = plogis(x + b), so
# J = dE/db = V (../pearson_residuals.R).
source("../pearson_residuals.R")
residuals_at <- function(beta, omega, modes, prefix) {
  moments <- function(k, b) {
    s <- d[d$herd == ids[k], ]
    p <- plogis(linear(beta, s) + b)
    V <- s$size * p * (1 - p)
    list(y = s$incidence, E = s$size * p, V = V, J = V)
  }
  res <- pearson_residuals(length(ids), moments, omega, modes)
  for (k in names(res)) put(paste0(prefix, k), res[[k]])
}
note("residuals, every observation in data order: res_wres, res_cwres, res_iwres,")
note("res_weight at the Laplace fit's estimates with the modes mode_; start_res_*")
note("at the model's initial estimates (theta -1 0 0 0, omega 0.5) with the modes")
note("computed here")
modes_at <- function(beta, omega, start) sapply(seq_along(ids), function(k) {
  s <- d[d$herd == ids[k], ]
  mode_of(s, linear(beta, s), omega, start[k])
})
fit_omega <- as.numeric(VarCorr(laplaceFit)$herd)
residuals_at(fixef(laplaceFit), fit_omega,
             modes_at(fixef(laplaceFit), fit_omega, ranef(laplaceFit)$herd[ids, "(Intercept)"]),
             "res_")
residuals_at(c(-1, 0, 0, 0), 0.5, modes_at(c(-1, 0, 0, 0), 0.5, rep(0, length(ids))),
             "start_res_")
writeLines(out, "reference.txt")
writeLines(out)
