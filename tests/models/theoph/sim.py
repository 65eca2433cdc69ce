#!/usr/bin/env python3
"""Theoph-like data for the reference model theoph, to check a fit on data
that are not the model's own: one compartment with first-order absorption,
the dose in mg/kg a bolus into the depot at time 0; 14 subjects, the times of
the theoph design (0 to 24 h) each moved by up to 8 %, doses between 3.1 and
5.9 mg/kg; random effects on log Ka and log Cl; an additive residual error.
The parameters are near those of the fit to data.csv (reference.txt).

Usage: python3 sim.py SEED > file.csv
"""
import math
import random
import sys

seed = int(sys.argv[1])
rng = random.Random(seed)
tvlKe, tvlKa, tvlCl, ceps = -2.45, 0.47, -3.23, 0.71
om_ka, om_cl = 0.41, 0.028  # variances of nlKa and nlCl
times = [0, 0.25, 0.5, 1, 2, 3.5, 5, 7, 9, 12, 24]
print("## ID, TIME, DOSE, CONC, MDV")
print("#@ , h, mg/kg, mg/L, ")
for sid in range(1, 15):
    dose = round(rng.uniform(3.1, 5.9), 2)
    ka = math.exp(tvlKa + rng.gauss(0, math.sqrt(om_ka)))
    cl = math.exp(tvlCl + rng.gauss(0, math.sqrt(om_cl)))
    ke = math.exp(tvlKe)
    for i, t0 in enumerate(times):
        t = t0 if t0 == 0 else round(t0 * rng.uniform(0.92, 1.08), 2)
        c = dose * ke * ka / (cl * (ka - ke)) * (math.exp(-ke * t) - math.exp(-ka * t))
        y = round(c + rng.gauss(0, ceps), 2)
        print(f"{sid}, {t}, {dose if i == 0 else '.'}, {y}, 0")
