# Simulates data.csv: 40 subjects, a bolus of 1000 into A1 at time 0, 12
# concentrations each, from Cl = 5, V1 = 20, Q = 8, V2 = 50 (log 1.609,
# 2.996, 2.079, 3.912), random effects on Cl, V1 and V2 with standard
# deviations 0.3, 0.2 and 0.3, and a proportional error of 0.1; the
# concentration in closed form (two exponentials).
import math, random, sys
random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 96)
times = [0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 24, 36, 48]
def conc(Cl, V1, Q, V2, dose, t):
    k10, k12, k21 = Cl / V1, Q / V1, Q / V2
    s = k10 + k12 + k21
    r = math.sqrt(s * s - 4 * k10 * k21)
    a, b = (s + r) / 2, (s - r) / 2
    return dose / V1 * ((a - k21) / (a - b) * math.exp(-a * t) + (k21 - b) / (a - b) * math.exp(-b * t))
with open("data.csv", "w") as o:
    o.write("## ID, TIME, DOSE, CONC, MDV\n")
    for i in range(1, 41):
        Cl = 5 * math.exp(random.gauss(0, 0.3))
        V1 = 20 * math.exp(random.gauss(0, 0.2))
        V2 = 50 * math.exp(random.gauss(0, 0.3))
        o.write("%d,0,1000,.,1\n" % i)
        for t in times:
            c = conc(Cl, V1, 8, V2, 1000, t)
            o.write("%d,%g,.,%.5g,0\n" % (i, t, c * (1 + 0.1 * random.gauss(0, 1))))
