import random, math, sys
seed = int(sys.argv[1]); out = sys.argv[2]
random.seed(seed)
tt = [0.25,0.5,1,2,3,4,6,8,12,24,36,48]
def conc(Cl,V,Ka,Q,V2,dose):
    y=[dose,0.0,0.0]; t=0.0; h=0.005; res=[]; k=0
    def f(y): return [-Ka*y[0], Ka*y[0]-(Cl+Q)/V*y[1]+Q/V2*y[2], Q/V*y[1]-Q/V2*y[2]]
    for T in tt:
        while t < T-1e-12:
            s=min(h,T-t)
            k1=f(y); k2=f([y[i]+s/2*k1[i] for i in range(3)]); k3=f([y[i]+s/2*k2[i] for i in range(3)]); k4=f([y[i]+s*k3[i] for i in range(3)])
            y=[y[i]+s/6*(k1[i]+2*k2[i]+2*k3[i]+k4[i]) for i in range(3)]; t+=s
        res.append(y[1]/V)
    return res
with open(out,'w') as o:
    o.write("## ID, TIME, DOSE, CONC, MDV\n")
    for i in range(1,41):
        Cl=5*math.exp(random.gauss(0,0.3)); V=30*math.exp(random.gauss(0,0.2)); Ka=1.2*math.exp(random.gauss(0,0.4))
        cp=conc(Cl,V,Ka,8,60,500)
        o.write("%d,0,500,.,1\n"%i)
        for T,c in zip(tt,cp):
            o.write("%d,%g,.,%.4f,0\n"%(i,T,c+math.sqrt(0.2**2+(0.1*c)**2)*random.gauss(0,1)))
