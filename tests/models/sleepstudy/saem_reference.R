# What the stochastic approximation EM fit of sleepstudy (methods 7 to 9,
# /n 300) gives as an algorithm, independently of the engine's code and of
# its random stream: the algorithm emulated in R and run over many seeds,
# writing the mean and the standard deviation over seeds of its estimates to
# saem_reference.txt ("key value value ..." per line).
#
# The algorithm: one chain of random effects per subject; 200 sweeps in the
# first iteration and 20 in every later one; after each, omega = the pooled
# covariance of all chain states around their pooled mean, the fixed effects
# move by the mean of the subjects' mean states (the chains shifted back by
# the same amount), sigma^2 = the mean squared residual over the sweeps; the
# estimates are the plain averages over all iterations (sigma^2: the last
# iteration's). Start: the least-squares fixed effects, sigma 25 and omega
# diag(500, 25) (the model's initial values), the chains at the posterior
# means there.
#
# Two variants of the sweep:
#  - "mh": the engine's Metropolis-Hastings kernels, per subject and sweep
#    three independence proposals from N(0, omega), three joint random-walk
#    steps (scale 0.15, adapted every 50 tries toward 20 acceptances) and
#    three passes of one-at-a-time steps (scale 0.75, toward 15 in 50);
#  - "gibbs": an exact, independent posterior draw per subject and sweep.
# Both sample each subject's exact posterior at fixed parameters; they
# differ in how correlated successive states are. Each iteration's omega is
# noisy (its intercept-slope covariance ranges over about -5 to 28), and the
# average over 300 iterations of that sequence lies above lme4's
# maximum-likelihood 11.06: by about 0.6 with exact draws, and by about 1.6
# with the correlated chains, whose iterations are noisier.
#
# Run from this folder:  Rscript saem_reference.R   (a few minutes)
# (needs Debian's r-base-core only)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- read.csv("data.csv", comment.char = "#", header = FALSE)
names(d) <- c("id", "t", "y")
ids <- unique(d$id)
ns <- length(ids)
tt <- d$t[d$id == ids[1]]
stopifnot(all(sapply(ids, function(i) identical(d$t[d$id == i], tt))))
Y <- t(sapply(ids, function(i) d$y[d$id == i]))  # subjects x days
N <- nrow(d)
Zt <- cbind(1, tt)

saem <- function(seed, niter, kernel) {
  set.seed(seed)
  beta <- as.numeric(coef(lm(y ~ t, data = d)))
  s2 <- 25^2
  Om <- diag(c(500, 25))
  Res <- function(E) Y - (beta[1] + E[, 1]) - outer(beta[2] + E[, 2], tt)
  Fobj <- function(E, Oi) 0.5 * rowSums(Res(E)^2) / s2 + 0.5 * rowSums((E %*% Oi) * E)
  Post <- function(Oi) {
    P <- solve(Oi + crossprod(Zt) / s2)
    list(P = P, L = t(chol(P)), M = t(P %*% t(Zt) %*% t(Y - outer(rep(1, ns), beta[1] + beta[2] * tt)) / s2))
  }
  X <- Post(solve(Om))$M
  sc3 <- rep(0.15, ns); sc4 <- rep(0.75, ns)
  a3 <- t3 <- a4 <- t4 <- rep(0, ns)
  Adapt <- function(sc, a, tr, target) {
    hit <- tr %% 50 == 0
    sc[hit & a > target] <- sc[hit & a > target] * 1.2000000476837158
    sc[hit & a < target] <- sc[hit & a < target] * 0.800000011920929
    a[hit] <- 0; tr[hit] <- 0
    list(sc, a, tr)
  }
  bsave <- 0; osave <- 0
  for (k in 1:niter) {
    nsweep <- if (k == 1) 200 else 20
    Oi <- solve(Om); L <- t(chol(Om))
    f <- Fobj(X, Oi)
    if (kernel == "gibbs") post <- Post(Oi)
    S1 <- c(0, 0); S2 <- matrix(0, 2, 2); em <- matrix(0, ns, 2); z <- 0
    for (sw in 1:nsweep) {
      if (kernel == "gibbs") {
        X <- post$M + matrix(rnorm(2 * ns), ns) %*% t(post$L)
      } else {
        for (p in 1:3) {
          E <- matrix(rnorm(2 * ns), ns) %*% t(L)
          fn <- Fobj(E, Oi)
          q <- rowSums((E %*% Oi) * E) - rowSums((X %*% Oi) * X)
          acc <- exp(f - fn + 0.5 * q) > runif(ns)
          X[acc, ] <- E[acc, ]; f[acc] <- fn[acc]
        }
        for (p in 1:3) {
          t3 <- t3 + 1
          E <- X + sc3 * (matrix(rnorm(2 * ns), ns) %*% t(L))
          fn <- Fobj(E, Oi)
          acc <- exp(f - fn) > runif(ns)
          X[acc, ] <- E[acc, ]; f[acc] <- fn[acc]; a3 <- a3 + acc
          r <- Adapt(sc3, a3, t3, 20); sc3 <- r[[1]]; a3 <- r[[2]]; t3 <- r[[3]]
        }
        for (p in 1:3) for (i in 1:2) {
          t4 <- t4 + 1
          E <- X; E[, i] <- X[, i] + sqrt(Om[i, i]) * sc4 * rnorm(ns)
          fn <- Fobj(E, Oi)
          acc <- exp(f - fn) > runif(ns)
          X[acc, ] <- E[acc, ]; f[acc] <- fn[acc]; a4 <- a4 + acc
          r <- Adapt(sc4, a4, t4, 15); sc4 <- r[[1]]; a4 <- r[[2]]; t4 <- r[[3]]
        }
      }
      S1 <- S1 + colSums(X); S2 <- S2 + crossprod(X); em <- em + X / nsweep
      z <- z + sum(Res(X)^2)
    }
    m <- nsweep * ns
    Om <- S2 / m - (S1 / m) %o% (S1 / m)
    atb <- colMeans(em)
    X <- X - outer(rep(1, ns), atb)
    beta <- beta + atb
    s2 <- z / (nsweep * N)
    bsave <- (1 - 1 / k) * bsave + beta / k
    osave <- (1 - 1 / k) * osave + Om / k
  }
  c(bsave, osave[1, 1], osave[2, 1], osave[2, 2], s2)
}

niter <- 300
note("The stochastic approximation EM algorithm on sleepstudy, /n 300, emulated")
note("in R over seeds (saem_reference.R): per variant the number of seeds, then")
note("the mean and the standard deviation over seeds of tvb0 tvb1 omega11")
note("omega21 omega22 sigma^2 (lme4's ML: reference.txt)")
for (v in list(list("mh", 1:60), list("gibbs", 1:40))) {
  kernel <- v[[1]]
  res <- t(sapply(v[[2]], function(seed) saem(seed, niter, kernel)))
  put(paste0("saem_", kernel, "_seeds"), nrow(res))
  put(paste0("saem_", kernel, "_mean"), colMeans(res))
  put(paste0("saem_", kernel, "_sd"), apply(res, 2, sd))
}
writeLines(out, "saem_reference.txt")
writeLines(out)
