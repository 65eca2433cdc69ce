# Reference data and fits of the model ttefrail: repeated events with a
# Weibull hazard in the time since the subject's start and a log-normal
# frailty per subject, right-censored at the end of each subject's follow-up,
#
#   h(t) = lambda * gamma * t^(gamma - 1),  lambda = exp(tvlLam + nlLam),
#   gamma = exp(tvlGam),  H(t) = lambda * t^gamma,  nlLam ~ N(0, omega).
#
# Given nlLam the events form a Poisson process of intensity h: a subject
# with events at t_1 < ... < t_n and follow-up T has the log-likelihood
#   sum_j log h(t_j) - H(T),
# which the model adds record by record (each record the log hazard when it
# is an event, minus the hazard accumulated since the record before).
#
# This script simulates the data (a fixed seed, the truth below), writes
# data.csv (every event, then a censoring record at the end of follow-up)
# and single.csv (the same subjects' first record only: the first event, or
# the censoring of a subject without one), reads both back, and computes
# each subject's marginal likelihood over nlLam by adaptive Gauss-Hermite
# quadrature (exact with 64 nodes: the integrand is smooth and unimodal),
# the Laplace approximation and the 7-point quadrature, at the model's
# initial values and at the optima of the exact and of the Laplace
# likelihood. It also writes the
# distribution of the simulated events at the model's initial values: the
# number of events up to t = 2 and the time of the first one, the frailty
# drawn. The numbers the tests read go to reference.txt ("key value value
# ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core only)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

# ---- Simulated data ------------------------------------------------------------
set.seed(65101)
nsub <- 100
truth <- c(tvlLam = log(0.4), tvlGam = log(1.4))
truth_omega <- 0.4
follow <- round(runif(nsub, 2, 4), 2)
frail <- rnorm(nsub, 0, sqrt(truth_omega))

# The event times of one subject: the inverse of H at the sums of unit
# exponentials, up to the follow-up T; times written with 4 decimals.
event_times <- function(lambda, gamma, T) {
  times <- numeric(0)
  s <- 0
  repeat {
    s <- s + rexp(1)
    t <- (s / lambda)^(1 / gamma)
    if (t >= T) break
    times <- c(times, t)
  }
  round(times, 4)
}

rows <- list()
for (i in seq_len(nsub)) {
  lambda <- exp(truth[["tvlLam"]] + frail[i])
  times <- event_times(lambda, exp(truth[["tvlGam"]]), follow[i])
  if (any(diff(c(0, times, follow[i])) <= 0)) stop("two records of subject ", i, " at one time")
  rows[[i]] <- data.frame(ID = i, TIME = c(times, follow[i]), EV = c(rep(1, length(times)), 0))
}
first_rows <- lapply(rows, function(r) r[1, ])

write_data <- function(file, comments, rows) {
  con <- file(file, "w")
  writeLines(c("## ID, TIME, EV", comments), con)
  write.table(do.call(rbind, rows), con, sep = ", ", quote = FALSE, row.names = FALSE,
              col.names = FALSE)
  close(con)
}
write_data("data.csv",
           c("# Repeated events simulated by reference.R (model ttefrail): EV 1 an event,",
             "# 0 the end of the subject's follow-up without one."), rows)
write_data("single.csv",
           c("# The first record of each subject of data.csv (reference.R): the first event",
             "# (EV 1), or the end of follow-up of a subject without one (EV 0)."), first_rows)

# ---- Likelihood of one subject -------------------------------------------------
read_data <- function(file) {
  d <- read.table(file, sep = ",", comment.char = "#", strip.white = TRUE,
                  col.names = c("ID", "TIME", "EV"))
  lapply(split(d, d$ID), function(s) list(id = s$ID[1], rows = nrow(s), n = sum(s$EV),
                                          logt = sum(s$EV * log(s$TIME)),
                                          T = max(s$TIME)))
}

# h(b): the log-likelihood given nlLam = b plus the log density of b, and
# its first two derivatives (the hazard is exp(b) times a function of t).
h <- function(s, p, omega, b) {
  gam <- exp(p[2])
  s$n * (p[1] + b + p[2]) + (gam - 1) * s$logt - exp(p[1] + b) * s$T^gam +
    dnorm(b, 0, sqrt(omega), log = TRUE)
}
h1 <- function(s, p, omega, b) s$n - exp(p[1] + b) * s$T^exp(p[2]) - b / omega
h2 <- function(s, p, omega, b) -exp(p[1] + b) * s$T^exp(p[2]) - 1 / omega
mode_of <- function(s, p, omega) {
  b <- 0
  for (k in 1:200) {
    step <- h1(s, p, omega, b) / h2(s, p, omega, b)
    b <- b - step
    if (abs(step) < 1e-14) break
  }
  b
}

# Gauss-Hermite rule for the weight exp(-z^2) (Golub-Welsch).
gauss_hermite <- function(n) {
  J <- matrix(0, n, n)
  for (k in seq_len(n - 1)) J[k, k + 1] <- J[k + 1, k] <- sqrt(k / 2)
  e <- eigen(J, symmetric = TRUE)
  list(z = e$values, w = sqrt(pi) * e$vectors[1, ]^2)
}
rules <- list()
rule_of <- function(n) {
  key <- as.character(n)
  if (is.null(rules[[key]])) rules[[key]] <<- gauss_hermite(n)
  rules[[key]]
}
laplace <- function(s, p, omega, b) h(s, p, omega, b) + 0.5 * log(2 * pi) -
  0.5 * log(-h2(s, p, omega, b))
agq <- function(s, p, omega, b, n) {
  rule <- rule_of(n)
  sc <- 1 / sqrt(-h2(s, p, omega, b))
  terms <- log(rule$w) + rule$z^2 + h(s, p, omega, b + sqrt(2) * sc * rule$z)
  m <- max(terms)
  log(sqrt(2) * sc) + m + log(sum(exp(terms - m)))
}
subject_terms <- function(s, p, omega) {
  b <- mode_of(s, p, omega)
  c(mode = b, laplace = laplace(s, p, omega, b), agq7 = agq(s, p, omega, b, 7),
    exact = agq(s, p, omega, b, 64))
}
total <- function(subjects, p, omega, kind) {
  sum(sapply(subjects, function(s) subject_terms(s, p, omega)[[kind]]))
}

# The optimum of one objective: the thetas and log(omega) by nlminb, then a
# second pass from there.
optimum <- function(subjects, kind, start) {
  f <- function(q) -total(subjects, q[1:2], exp(q[3]), kind)
  o <- nlminb(start, f)
  o <- nlminb(o$par, f, control = list(rel.tol = 1e-14, x.tol = 1e-12))
  list(theta = o$par[1:2], omega = exp(o$par[3]), minus2ll = 2 * o$objective)
}

# The model's initial values (Model.cpp, ModelStatic.cpp), the fixed
# parameters of the evaluations (and the start of the engine's fits).
init <- c(tvlLam = -1, tvlGam = 0)
init_omega <- 0.3

report <- function(subjects, prefix, perSubject) {
  put(paste0(prefix, "records"), sum(sapply(subjects, function(s) s$rows)))
  put(paste0(prefix, "events"), sum(sapply(subjects, function(s) s$n)))
  pi <- unname(init)
  put(paste0(prefix, "init_minus2ll_exact"), -2 * total(subjects, pi, init_omega, "exact"))
  put(paste0(prefix, "init_minus2ll_laplace"), -2 * total(subjects, pi, init_omega, "laplace"))
  start <- c(unname(truth), log(truth_omega))
  ex <- optimum(subjects, "exact", start)
  put(paste0(prefix, "exact_theta"), ex$theta)
  put(paste0(prefix, "exact_omega_diag"), ex$omega)
  put(paste0(prefix, "exact_minus2ll"), ex$minus2ll)
  la <- optimum(subjects, "laplace", start)
  put(paste0(prefix, "laplace_theta"), la$theta)
  put(paste0(prefix, "laplace_omega_diag"), la$omega)
  put(paste0(prefix, "laplace_minus2ll"), la$minus2ll)
  if (!perSubject) return(invisible())
  # Per subject at the Laplace optimum, for the random-effect estimation.
  put("theta", la$theta)
  put("omega", la$omega)
  put("subjects", sapply(subjects, function(s) s$id))
  sums <- c(laplace = 0, agq7 = 0)
  for (s in subjects) {
    terms <- subject_terms(s, la$theta, la$omega)
    sums <- sums + terms[c("laplace", "agq7")]
    put(paste0("mode_", s$id), terms[["mode"]])
    put(paste0("laplace_", s$id), terms[["laplace"]])
    put(paste0("agq7_", s$id), terms[["agq7"]])
  }
  put("minus2ll_laplace", -2 * sums[["laplace"]])
  put("minus2ll_agq7", -2 * sums[["agq7"]])
  invisible(la)
}

# ---- Distribution of the simulated events at the model's initial values ---------
# (Model.cpp: tvlLam -1, tvlGam 0, omega 0.3.) Given b, the number of events
# up to t is Poisson with mean exp(tvlLam + b) t^gamma; over b ~ N(0, omega)
# by the 64-point rule (non-adaptive: the integrand is bounded and smooth).
mixture <- function(f) {
  rule <- rule_of(64)
  sum(rule$w * sapply(sqrt(2 * init_omega) * rule$z, f)) / sqrt(pi)
}
mean_at <- function(b, t) exp(init[["tvlLam"]] + b) * t^exp(init[["tvlGam"]])
horizon <- 2
counts <- sapply(0:7, function(k) mixture(function(b) dpois(k, mean_at(b, horizon))))
grid <- seq(0.1, horizon, 0.1)
first_cdf <- sapply(grid, function(t) mixture(function(b) 1 - exp(-mean_at(b, t))))

note("Model ttefrail on data simulated here (seed 65101, 100 subjects):")
note("thetas in model order tvlLam tvlGam; omega the variance of nlLam")
put("truth_theta", truth)
put("truth_omega_diag", truth_omega)
note("Repeated events (data.csv): records and events; init_*: -2LL at the model's")
note("initial values tvlLam -1, tvlGam 0, omega 0.3, exact (64-point adaptive")
note("quadrature) and Laplace; exact_* and laplace_*: the optima of the exact and")
note("of the Laplace likelihood (nlminb from the truth); after them theta, omega:")
note("the Laplace optimum again, and per subject there the mode of nlLam, the")
note("Laplace and 7-point quadrature log-likelihoods; minus2ll_* their sums")
laplace_fit <- report(read_data("data.csv"), "", TRUE)
note("The same for single events (single.csv), keys prefixed single_")
report(read_data("single.csv"), "single_", FALSE)
note("Simulated events at the initial values tvlLam -1, tvlGam 0, omega 0.3, the")
note("frailty drawn: P(N(2) = k) for k = 0..7 and P(first event <= t) at")
note("t = 0.1, 0.2, ..., 2")
put("sim_count_probabilities", counts)
put("sim_first_event_cdf", first_cdf)

# ---- Residuals of the recorded variance ------------------------------------------
# The model has no error term: with each record it records the hazard
# accumulated since the record before, dH = exp(tvlLam + b) (t_j^gamma -
# t_(j-1)^gamma) (t_0 = 0, the subject's start), as the expected number of
# events and their variance, so J = d dH/db = dH (../pearson_residuals.R).
source("../pearson_residuals.R")
record_rows <- read.table("data.csv", sep = ",", comment.char = "#", strip.white = TRUE,
                          col.names = c("ID", "TIME", "EV"))
records <- split(record_rows, record_rows$ID)
summaries <- read_data("data.csv")
residuals_at <- function(p, omega, prefix) {
  moments <- function(k, b) {
    s <- records[[k]]
    dH <- exp(p[1] + b) * diff(c(0, s$TIME^exp(p[2])))
    list(y = s$EV, E = dH, V = dH, J = dH)
  }
  modes <- sapply(summaries, function(s) mode_of(s, p, omega))
  res <- pearson_residuals(length(records), moments, omega, modes)
  for (k in names(res)) put(paste0(prefix, k), res[[k]])
}
note("residuals of data.csv, every record in data order: res_wres, res_cwres,")
note("res_iwres, res_weight at the Laplace optimum (theta, omega) with the modes")
note("mode_; start_res_* at the model's initial values with the modes there")
residuals_at(laplace_fit$theta, laplace_fit$omega, "res_")
residuals_at(unname(init), init_omega, "start_res_")
writeLines(out, "reference.txt")
writeLines(out)
