# Reference fit of the model orthodont: exports nlme's Orthodont data set
# (27 children, 108 measurements at ages 8, 10, 12 and 14) to data.csv in the
# shape cols.txt maps, fits the same model by maximum likelihood with nlme,
# and writes the numbers the tests read to reference.txt ("key value value
# ..." per line). The subject-level covariate MALE makes each child's C
# matrix of the mu-referenced parametrisation its own:
#   C_i = [1 MALE_i 0; 0 0 1]   (rows nb0, nb1; columns tvb0, dB0dMale, tvb1)
# so the regression steps of the sampling engines are checked against R here
# (the two rows have different regressors: the weighted fit differs from the
# unweighted one).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-nlme)
library(nlme)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- as.data.frame(Orthodont)
label <- as.character(d$Subject)
# Numeric ids: boys M01..M16 become 101..116, girls F01..F11 201..211.
d$ID <- ifelse(substr(label, 1, 1) == "M", 100, 200) + as.numeric(substr(label, 2, 3))
d$MALE <- as.numeric(d$Sex == "Male")
d <- d[order(d$ID, d$age), ]
con <- file("data.csv", "w")
writeLines(c("## ID, AGE, DIST, MALE",
             "#@ , yr, mm, ",
             "# nlme's Orthodont data set, exported by reference.R; boys M01-M16 are",
             "# ids 101-116, girls F01-F11 ids 201-211; MALE is 1 for a boy."), con)
write.table(data.frame(d$ID, d$age, d$distance, d$MALE), con, sep = ", ", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
close(con)

d$A <- d$age - 11
fit <- lme(distance ~ A + MALE, random = ~ A | ID, data = d, method = "ML",
           control = lmeControl(tolerance = 1e-12, msTol = 1e-12, niterEM = 200))
beta <- fixef(fit)
beta <- c(beta[["(Intercept)"]], beta[["MALE"]], beta[["A"]])
sigma <- fit$sigma
omega <- as.matrix(getVarCov(fit))
attributes(omega) <- list(dim = c(2L, 2L))
re <- ranef(fit)

note("lme(distance ~ (age - 11) + MALE, random = ~ (age - 11) | ID, method = \"ML\")")
note("theta in model order: tvb0 dB0dMale tvb1 CEps; omega column-major: nb0 nb1")
put("theta", beta, sigma)
put("omega", omega)
put("loglik", as.numeric(logLik(fit)))
put("minus2ll", -2 * as.numeric(logLik(fit)))
note("per subject (data order): MALE, the random effects nb0 nb1 (conditional")
note("modes), the log-likelihood of the observations given them and the exact")
note("marginal log-likelihood of the subject; the marginal terms add up to loglik")
ids <- unique(d$ID)
put("subjects", ids)
marginal <- 0
cmat <- list()
m <- list()
for (id in ids) {
  s <- d[d$ID == id, ]
  male <- s$MALE[1]
  C <- rbind(c(1, male, 0), c(0, 0, 1))
  eta <- as.numeric(re[as.character(id), c("(Intercept)", "A")])
  b <- as.vector(C %*% beta) + eta
  pred <- b[1] + b[2] * s$A
  Z <- cbind(1, s$A)
  V <- Z %*% omega %*% t(Z) + sigma^2 * diag(nrow(s))
  r <- s$distance - (b[1] - eta[1]) - (b[2] - eta[2]) * s$A
  mll <- -0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) +
                 sum(r * solve(V, r)))
  marginal <- marginal + mll
  put(paste0("male_", id), male)
  put(paste0("eta_", id), eta)
  put(paste0("subject_ll_", id), sum(dnorm(s$distance, pred, sigma, log = TRUE)))
  put(paste0("subject_marginal_ll_", id), mll)
  cmat[[length(cmat) + 1]] <- C
  # The mean vector of the regression checks: the subject's own coefficients
  # in the mu-referenced parametrisation, C_i beta + eta_i, moved by a fixed
  # offset per subject (the conditional modes alone are orthogonal to the
  # design of this balanced data set, and every weighting would then give
  # beta back).
  mi <- b + c(0.5 * sin(id), 0.05 * cos(id))
  put(paste0("m_", id), mi)
  m[[length(m) + 1]] <- mi
}
stopifnot(abs(marginal - as.numeric(logLik(fit))) < 1e-6)

note("regression of the subjects' mean vectors m_i (m_<id> above) on C_i:")
note("lrtheta_ols: omega = I, lm of the stacked m_i on the stacked C_i;")
note("lrtheta_gls: omega as above, solve(sum C' Oi C, sum C' Oi m)")
Cs <- do.call(rbind, cmat)
ms <- unlist(m)
put("lrtheta_ols", coef(lm(ms ~ 0 + Cs)))
Oi <- solve(omega)
A <- matrix(0, 3, 3)
rhs <- rep(0, 3)
for (k in seq_along(cmat)) {
  A <- A + t(cmat[[k]]) %*% Oi %*% cmat[[k]]
  rhs <- rhs + t(cmat[[k]]) %*% Oi %*% m[[k]]
}
put("lrtheta_gls", solve(A, rhs))

note("each sex alone (MALE one value throughout, so dB0dMale is not informed):")
note("lme(distance ~ (age - 11), random = ~ (age - 11) | ID, method = \"ML\") on")
note("the girls' and on the boys' rows; <sex>_theta: the intercept, the slope and")
note("CEps; <sex>_omega column-major; <sex>_loglik")
for (sex in c("girls", "boys")) {
  s <- d[d$MALE == as.numeric(sex == "boys"), ]
  f <- lme(distance ~ A, random = ~ A | ID, data = s, method = "ML",
           control = lmeControl(tolerance = 1e-12, msTol = 1e-12, niterEM = 200))
  o <- as.matrix(getVarCov(f))
  attributes(o) <- list(dim = c(2L, 2L))
  put(paste0(sex, "_theta"), fixef(f)[["(Intercept)"]], fixef(f)[["A"]], f$sigma)
  put(paste0(sex, "_omega"), o)
  put(paste0(sex, "_loglik"), as.numeric(logLik(f)))
}
writeLines(out, "reference.txt")
writeLines(out)
