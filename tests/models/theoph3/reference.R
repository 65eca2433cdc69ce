# Reference data and fit of the model theoph3: the theoph model with a random
# effect on every structural parameter (lKe, lKa, lCl). R's Theoph data cannot
# carry a random effect on lKe (its variance goes to 0), so this script
# simulates a data set from a stated truth (60 subjects, Theoph's sampling
# times, a fixed seed), writes it to data.csv in the shape cols.txt maps,
# fits it with nlme (ML), and computes the exact maximum of the likelihood by
# adaptive Gauss-Hermite quadrature of every subject's integral over its three
# random effects. The numbers the tests read go to reference.txt ("key value
# value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core, r-cran-nlme and r-cran-numderiv)
library(nlme)
library(numDeriv)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- Simulated data ------------------------------------------------------------
set.seed(3903)
nsub <- 60
truth <- c(lKe = -2.45, lKa = 0.45, lCl = -3.2)
truth_omega <- c(lKe = 0.04, lKa = 0.25, lCl = 0.06)
truth_sigma <- 0.5
times <- c(0.25, 0.5, 1, 2, 3.5, 5, 7, 9, 12, 24)
dose <- round(runif(nsub, 3, 6), 2)
eta <- sapply(truth_omega, function(w) rnorm(nsub, 0, sqrt(w)))
rows <- list()
d <- data.frame()
for (i in seq_len(nsub)) {
  pred <- SSfol(dose[i], times, truth[["lKe"]] + eta[i, 1], truth[["lKa"]] + eta[i, 2],
                truth[["lCl"]] + eta[i, 3])
  conc <- round(pred + rnorm(length(times), 0, truth_sigma), 3)
  d <- rbind(d, data.frame(Subject = i, Time = times, conc = conc, Dose = dose[i]))
  rows[[i]] <- rbind(data.frame(ID = i, TIME = 0, DOSE = as.character(dose[i]),
                                CONC = ".", MDV = 1),
                     data.frame(ID = i, TIME = times, DOSE = ".", CONC = as.character(conc),
                                MDV = 0))
}
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC, MDV",
             "#@ , h, mg/kg, mg/L, ",
             "# Simulated by reference.R (seed 3903): a bolus into Aa at time 0 (MDV 1),",
             "# then ten concentrations per subject; \".\" marks an empty cell."),
           con)
write.table(do.call(rbind, rows), con, sep = ", ", quote = FALSE, row.names = FALSE,
            col.names = FALSE)
close(con)
d$Subject <- factor(d$Subject, levels = seq_len(nsub))
gd <- groupedData(conc ~ Time | Subject, data = d)

note("simulation truth (seed 3903, 60 subjects): theta tvlKe tvlKa tvlCl CEps,")
note("omega diagonal nlKe nlKa nlCl")
put("truth_theta", truth, truth_sigma)
put("truth_omega_diag", truth_omega)

# ---- nlme (Lindstrom-Bates, ML) ---------------------------------------------
fit <- nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = gd,
            fixed = lKe + lKa + lCl ~ 1, random = pdDiag(lKe + lKa + lCl ~ 1),
            start = truth, method = "ML")
fe <- fixef(fit)
nlme_omega <- diag(pdMatrix(fit$modelStruct$reStruct)[[1]] * fit$sigma^2)
note("nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), fixed = lKe + lKa + lCl ~ 1,")
note("     random = pdDiag(lKe + lKa + lCl ~ 1), method = \"ML\")")
put("nlme_theta", fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], fit$sigma)
put("nlme_omega_diag", nlme_omega)
put("nlme_minus2ll", -2 * as.numeric(logLik(fit)))

# ---- Exact likelihood by adaptive Gauss-Hermite quadrature --------------------
# Subject i's integral of exp(h(eta)), h(eta) = sum_j log N(conc_j; f_j(eta),
# sigma^2) + log N(eta; 0, Omega), f the SSfol prediction at theta + eta: the
# tensor-product rule of n points per random effect centred at the mode of h
# and scaled by the Cholesky factor of the inverse of h's Gauss-Newton
# curvature there.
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
subjects <- split(d, d$Subject)
modes <- matrix(0, nsub, 3)
subject_ll <- function(i, th, om, sg, n) {
  s <- subjects[[i]]
  nt <- length(s$Time)
  Oi <- diag(1 / om)
  h <- function(e) {
    f <- SSfol(s$Dose[1], s$Time, th[1] + e[1], th[2] + e[2], th[3] + e[3])
    sum(dnorm(s$conc, f, sg, log = TRUE)) - 0.5 * sum(e^2 / om) -
      0.5 * (3 * log(2 * pi) + sum(log(om)))
  }
  gn <- function(e) {
    # SSfol gives its gradient when its parameters are plain variables.
    lKe <- th[1] + e[1]
    lKa <- th[2] + e[2]
    lCl <- th[3] + e[3]
    f <- SSfol(s$Dose[1], s$Time, lKe, lKa, lCl)
    J <- attr(f, "gradient")
    list(g = as.numeric(t(J) %*% (s$conc - f)) / sg^2 - e / om,
         H = t(J) %*% J / sg^2 + Oi)
  }
  e <- modes[i, ]
  for (it in 1:50) {
    q <- gn(e)
    step <- solve(q$H, q$g)
    h0 <- h(e)
    a <- 1
    while (a > 1e-8 && h(e + a * step) < h0) a <- a / 2
    e <- e + a * step
    if (max(abs(a * step)) < 1e-10) break
  }
  modes[i, ] <<- e
  L <- t(chol(solve(gn(e)$H)))
  r <- grid_of(n)
  pts <- t(e + sqrt(2) * L %*% t(r$z))
  np <- nrow(pts)
  f <- SSfol(s$Dose[1], rep(s$Time, np), th[1] + rep(pts[, 1], each = nt),
             th[2] + rep(pts[, 2], each = nt), th[3] + rep(pts[, 3], each = nt))
  res <- matrix(s$conc - as.numeric(f), nrow = nt)
  lh <- -0.5 * colSums(res^2) / sg^2 - nt * (log(sg) + 0.5 * log(2 * pi)) -
    0.5 * colSums(t(pts)^2 / om) - 0.5 * (3 * log(2 * pi) + sum(log(om)))
  terms <- r$lw + rowSums(r$z^2) + lh
  m <- max(terms)
  3 / 2 * log(2) + log(det(L)) + m + log(sum(exp(terms - m)))
}
# Parameters: tvlKe tvlKa tvlCl, the logs of the omega diagonal, log sigma.
total_ll <- function(p, n = 7) {
  sum(sapply(seq_len(nsub), subject_ll, th = p[1:3], om = exp(p[4:6]), sg = exp(p[7]),
             n = n))
}
start <- c(fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], log(nlme_omega), log(fit$sigma))
# A trust-region search (PORT) from nlme's estimates, 5 points per random
# effect, then the same from its optimum with 7 points.
opt <- nlminb(start, function(p) -total_ll(p, n = 5))
opt <- nlminb(opt$par, function(p) -total_ll(p, n = 7),
              control = list(rel.tol = 1e-12, x.tol = 1e-10))
opt$value <- opt$objective
check9 <- total_ll(opt$par, n = 9)

# Standard errors in the engine's external coordinates: tvlKe, tvlKa, tvlCl,
# CEps, then the omega variances nlKe, nlKa, nlCl.
nll_external <- function(q) -total_ll(c(q[1:3], log(q[5:7]), log(q[4])))
q_opt <- c(opt$par[1:3], exp(opt$par[7]), exp(opt$par[4:6]))
cov_opt <- solve(hessian(nll_external, q_opt))

note("exact maximum-likelihood fit by adaptive Gauss-Hermite quadrature, 7 points")
note("per random effect (343 per subject): theta tvlKe tvlKa tvlCl CEps, omega")
note("diagonal, -2LL; minus2ll_agq9 is -2LL at the same optimum with 9 points")
put("theta", q_opt[1:4])
put("omega_diag", q_opt[5:7])
put("minus2ll", 2 * opt$value)
put("minus2ll_agq9", -2 * check9)
note("standard errors at the optimum (inverse numDeriv Hessian of the exact")
note("-log-likelihood), order tvlKe tvlKa tvlCl CEps omega_nlKe omega_nlKa omega_nlCl")
put("se", sqrt(diag(cov_opt)))

writeLines(out, "reference.txt")
