# theoph's model in closed form, for the reference.R of a model folder built
# on it (sourced from its folder): one compartment, first-order absorption
# from the depot, a bolus dose at time 0, random effects eta on lKa and lCl.
#   conc_of(dose, t, lKe, lKa, lCl)   the concentration
#   pred_grad(s, x, eta)              subject s's predictions f at its times
#                                     (s$DOSE, s$TIME) and their derivatives J
#                                     in eta, x starting with tvlKe, tvlKa, tvlCl
#   hessian_of(grad, eta)             the symmetrised central differences of a
#                                     gradient in eta
conc_of <- function(dose, t, lKe, lKa, lCl)
  dose * exp(lKe + lKa - lCl) * (exp(-exp(lKe) * t) - exp(-exp(lKa) * t)) /
    (exp(lKa) - exp(lKe))
pred_grad <- function(s, x, eta) {
  lKe <- x[1]; lKa <- x[2] + eta[1]; lCl <- x[3] + eta[2]
  ke <- exp(lKe); ka <- exp(lKa)
  f <- conc_of(s$DOSE, s$TIME, lKe, lKa, lCl)
  b <- exp(-ka * s$TIME)
  # d f / d lKa: the factor exp(lKa) / (ka - ke) and the term exp(-ka t)
  dka <- f * (1 - ka / (ka - ke)) + s$DOSE * exp(lKe + lKa - lCl) * ka * s$TIME * b / (ka - ke)
  list(f = f, J = cbind(dka, -f))
}
hessian_of <- function(grad, eta, step = 1e-5) {
  H <- sapply(seq_along(eta), function(k) {
    e <- rep(0, length(eta))
    e[k] <- step
    (grad(eta + e) - grad(eta - e)) / (2 * step)
  })
  (H + t(H)) / 2
}
