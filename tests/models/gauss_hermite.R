# Adaptive Gauss-Hermite quadrature over two random effects, for the
# reference.R of a model folder (sourced from its folder). The log of the
# integral of exp(h(eta)) over eta is taken with the tensor-product n-point
# rule centred at the mode eta of h and laid along the eigenvectors of -H
# (H the Hessian of h there), each scaled by the inverse square root of its
# eigenvalue:
#   nodes <- agq2_nodes(eta, H, n)        the nodes nodes$e1, nodes$e2
#   agq2_sum(nodes, h at the nodes)       the log integral
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
gauss_hermite_rules <- list()
gauss_hermite_rule <- function(n) {
  key <- as.character(n)
  if (is.null(gauss_hermite_rules[[key]])) gauss_hermite_rules[[key]] <<- gauss_hermite(n)
  gauss_hermite_rules[[key]]
}
agq2_nodes <- function(eta, H, n) {
  r <- gauss_hermite_rule(n)
  z1 <- rep(r$z, times = n); z2 <- rep(r$z, each = n)
  e <- eigen(-H, symmetric = TRUE)
  L <- e$vectors %*% diag(1 / sqrt(e$values))
  list(e1 = eta[1] + sqrt(2) * (L[1, 1] * z1 + L[1, 2] * z2),
       e2 = eta[2] + sqrt(2) * (L[2, 1] * z1 + L[2, 2] * z2),
       lw = log(rep(r$w, times = n)) + log(rep(r$w, each = n)) + z1^2 + z2^2,
       scale = log(2 * abs(det(L))))
}
agq2_sum <- function(nodes, h) {
  terms <- nodes$lw + h
  m <- max(terms)
  nodes$scale + m + log(sum(exp(terms - m)))
}
