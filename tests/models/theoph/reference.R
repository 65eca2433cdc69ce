# Reference fit of the model theoph: exports R's Theoph data set (12
# subjects, 132 rows, time 0 included) to data.csv in the shape cols.txt maps,
# fits the same model by maximum likelihood with nlme, and writes the numbers
# the tests read to reference.txt ("key value value ..." per line).
#
# Run from this folder:  Rscript reference.R
# (needs Debian's r-base-core and r-cran-nlme)
library(nlme)

num <- function(x) sprintf("%.17g", x)
out <- character(0)
put <- function(key, ...) out <<- c(out, paste(key, paste(num(c(...)), collapse = " ")))
note <- function(text) out <<- c(out, paste("#", text))

d <- as.data.frame(Theoph)
d$Subject <- as.character(d$Subject)
# The dose (mg/kg) is given once, a bolus into Aa at time 0.
first <- !duplicated(d$Subject)
stopifnot(all(d$Time[first] == 0))
rows <- data.frame(ID = d$Subject, TIME = d$Time,
                   DOSE = ifelse(first, as.character(d$Dose), "."),
                   CONC = as.character(d$conc), MDV = 0)
con <- file("data.csv", "w")
writeLines(c("## ID, TIME, DOSE, CONC, MDV",
             "#@ , h, mg/kg, mg/L, ",
             "# R's Theoph data set, exported by reference.R; \".\" marks an empty cell.",
             "# MDV 0 keeps the concentrations of 0 on the dose rows as observations."),
           con)
write.table(rows, con, sep = ", ", quote = FALSE, row.names = FALSE, col.names = FALSE)
close(con)

fit <- nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), data = Theoph,
            fixed = lKe + lKa + lCl ~ 1, random = pdDiag(lKa + lCl ~ 1),
            method = "ML")
fe <- fixef(fit)
sigma <- fit$sigma
omega <- diag(pdMatrix(fit$modelStruct$reStruct)[[1]] * sigma^2)[c("lKa", "lCl")]
re <- ranef(fit)

note("nlme(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), fixed = lKe + lKa + lCl ~ 1,")
note("     random = pdDiag(lKa + lCl ~ 1), method = \"ML\")")
note("theta in model order: tvlKe tvlKa tvlCl CEps; omega diagonal: nlKa nlCl")
put("theta", fe[["lKe"]], fe[["lKa"]], fe[["lCl"]], sigma)
put("omega_diag", omega)
put("loglik", as.numeric(logLik(fit)))
put("minus2ll", -2 * as.numeric(logLik(fit)))
note("per subject (data order): random effects nlKa nlCl, the log-likelihood of")
note("the observations given them (sum of normal log densities), and the SSfol")
note("predictions at the data's times")
ids <- unique(d$Subject)
put("subjects", as.numeric(ids))
for (id in ids) {
  s <- d[d$Subject == id, ]
  eta <- as.numeric(re[id, c("lKa", "lCl")])
  pred <- SSfol(s$Dose, s$Time, fe[["lKe"]], fe[["lKa"]] + eta[1], fe[["lCl"]] + eta[2])
  put(paste0("eta_", id), eta)
  put(paste0("dose_", id), s$Dose[1])
  put(paste0("subject_ll_", id), sum(dnorm(s$conc, pred, sigma, log = TRUE)))
  put(paste0("pred_", id), pred)
}
writeLines(out, "reference.txt")
writeLines(out)
