# The residuals of a model without an error term, for the reference.R of
# such a model (sourced from its folder). The model records with each
# observation y its expected value E and variance V given the subject's
# random effect b (one, of variance omega); the residuals are weighted by V
# alone. With J = dE/db at a base b, the first-order expansion in b at zero
# and at the mode bhat, and the Pearson residual at the mode:
#   WRES   = L0^-1 (y - E(0)),                L0 L0' = omega J(0) J(0)' + diag(V(0))
#   CWRES  = L^-1 (y - (E(bhat) - J bhat)),   L L'   = omega J J' + diag(V(bhat))
#   IWRES  = (y - E(bhat)) / sqrt(V(bhat)),   Weight = 1 / V(bhat)
# moments(k, b) gives list(y, E, V, J) of subject k (1 to nsubjects) given b;
# modes[k] is subject k's bhat. Returns the four columns, every observation
# in subject order.
pearson_residuals <- function(nsubjects, moments, omega, modes) {
  whiten <- function(V, r) forwardsolve(t(chol(V)), r)
  res <- list(wres = numeric(0), cwres = numeric(0), iwres = numeric(0), weight = numeric(0))
  for (k in seq_len(nsubjects)) {
    b <- modes[k]
    m0 <- moments(k, 0)
    m <- moments(k, b)
    n <- length(m$y)
    res$wres <- c(res$wres, whiten(omega * outer(m0$J, m0$J) + diag(m0$V, n), m0$y - m0$E))
    res$cwres <- c(res$cwres, whiten(omega * outer(m$J, m$J) + diag(m$V, n), m$y - (m$E - m$J * b)))
    res$iwres <- c(res$iwres, (m$y - m$E) / sqrt(m$V))
    res$weight <- c(res$weight, 1 / m$V)
  }
  res
}
