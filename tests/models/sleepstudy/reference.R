# Reference fit of the model sleepstudy: exports lme4's sleepstudy data set
# (18 subjects, 180 observations) to data.csv in the shape cols.txt maps,
# fits the same model by maximum likelihood with lme4, and writes the numbers
# the tests read to reference.txt ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-lme4)
library(lme4)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- sleepstudy
d$Subject <- as.character(d$Subject)
d <- d[order(d$Subject, d$Days), ]
con <- file("data.csv", "w")
writeLines(c("## ID, DAYS, REACTION",
             "#@ , d, ms",
             "# lme4's sleepstudy data set, exported by reference.R."), con)
write.table(data.frame(d$Subject, d$Days, d$Reaction), con, sep = ", ", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
close(con)

fit <- lmer(Reaction ~ Days + (Days | Subject), data = d, REML = FALSE)
beta <- fixef(fit)
sigma <- sigma(fit)
omega <- as.matrix(VarCorr(fit)$Subject)
attributes(omega) <- list(dim = c(2L, 2L))
re <- ranef(fit)$Subject

note("lmer(Reaction ~ Days + (Days | Subject), REML = FALSE)")
note("theta in model order: tvb0 tvb1 CEps; omega column-major: nb0 nb1")
put("theta", beta[["(Intercept)"]], beta[["Days"]], sigma)
put("omega", omega)
put("loglik", as.numeric(logLik(fit)))
put("minus2ll", -2 * as.numeric(logLik(fit)))
note("per subject (data order): random effects nb0 nb1 (conditional modes), the")
note("log-likelihood of the observations given them (sum of normal log")
note("densities) and the exact marginal log-likelihood of the subject,")
note("log N(y; X beta, Z omega Z' + sigma^2 I); the marginal terms add up to loglik")
ids <- unique(d$Subject)
put("subjects", as.numeric(ids))
marginal <- 0
for (id in ids) {
  s <- d[d$Subject == id, ]
  eta <- as.numeric(re[id, c("(Intercept)", "Days")])
  pred <- beta[[1]] + eta[1] + (beta[[2]] + eta[2]) * s$Days
  Z <- cbind(1, s$Days)
  V <- Z %*% omega %*% t(Z) + sigma^2 * diag(nrow(s))
  r <- s$Reaction - (beta[[1]] + beta[[2]] * s$Days)
  m <- -0.5 * (nrow(s) * log(2 * pi) + as.numeric(determinant(V)$modulus) +
               sum(r * solve(V, r)))
  marginal <- marginal + m
  put(paste0("eta_", id), eta)
  put(paste0("subject_ll_", id), sum(dnorm(s$Reaction, pred, sigma, log = TRUE)))
  put(paste0("subject_marginal_ll_", id), m)
}
stopifnot(abs(marginal - as.numeric(logLik(fit))) < 1e-8)
writeLines(out, "reference.txt")
writeLines(out)
