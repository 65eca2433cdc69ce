#pragma once
// The one shared list of prototypes between the run driver, the numerical
// engine and the model side:
//   - the engine routines that the driver calls (settings, sizing, results,
//     clean-up, the engine entry routines), lower case, no trailing
//     underscore;
//   - the bridge functions through which the engine reaches the model, the
//     run state and the driver's services, lower case with a trailing
//     underscore (a few upper-case ones without it).
// Every argument is passed by reference (as a pointer), except the hidden
// length of a text buffer, which follows the visible arguments by value.
// All names have C++ linkage; a file that defines one of them includes this
// header, so that a differing signature or linkage fails to compile.
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Engine settings handed over by the driver. Each setter stores its value and
// raises the setting's companion "set" flag; setwhichstderr raises none.
void setnp(const int* v);          // iflagnp: nonparametric generations
void setanagrad(const int* v);     // iflaganagrad
void setrestart(const int* v);     // iflagrestart (only reported)
void setnorderagq(const int* v);   // norderagq: AGQ points per axis
void setfocehess(const int* v);    // iflagfocehess
void setstderr(const int* v);      // iflagstderr: 0 none, 1 central, 2 forward
void setwhichstderr(const int* v); // iflagwhichstderr: 0 Hessian, 1 sandwich,
                                   // 2 Fisher score, 3 automatic
void setmethodlagl(const int* v);  // methodlagl
void setndigitlagl(const int* v);  // ndigitlagl
void setmethodblup(const int* v);  // methodblup
void setndigitblup(const int* v);  // ndigitblup
void settolmodlinz(const double* v);  // tolmodlinz
void settolstderr(const double* v);   // tolstderr
void setpcwresnrep(const int* v);  // nrep_pcwres
void setiexp(const int* v);        // iflagiexp (no caller)
void setnburn(const int* v);       // nburn (no caller)
void setnsample(const int* v);     // nsample (no caller)
void setmethodasked(const int* v); // imethodasked: the method asked, when
                                   // the driver runs another (no set flag)
// The kind of standard error the framework holds (an engine may replace the
// automatic choice by the one it used).
void getwhichstderr(int* v);

// ---------------------------------------------------------------------------
// Sizing, results and clean-up, called by the estimation driver.
// Sizes and allocates the engine's shared state for one estimation run;
// iwork is an output the driver does not read; lstderr receives the number of
// doubles of the standard-error work area.
void getworkingstoragesizes(int* imeth, int* nfe, int* nre, int* ns, int* no,
                            int* iwork, int* lstderr);
void getomega(int* n, double* om, double* ominv, double* det);
void getomegachol(int* n, double* ch);
void gettheta(int* n, double* th);
void getlaplaceengine(double* ll);
void geteps_shrink(double* x);
void getreturncode(int* code);
// The limit of major iterations (restarts of the Laplacian engine's
// minimiser) that ended the fit before convergence, 0 when none did, and
// the minimiser iterations of the run.
void getmajorcap(int* cap, int* iterations);
// The engine's warnings about its fit (EngineWarning), in order.
std::vector<std::string> getenginewarnings();
void cleanmemory();

// Results for the result writers (after the engine; subjects from 1 unless
// noted). Each copies out of the engine state into the caller's array and
// never reads past the table it copies from.
void geteta_shrink(double* v);                  // leneta values (no caller)
void geteta_shrinkbysub(int* isub, double* v);  // isub from 0; leneta values
void getnobs(int* isub, int* nobs);             // observations of the subject
void getwres(int* isub, double* v);             // per observation of the subject
void getcwres(int* isub, double* v);
void getwires(int* isub, double* v);
void getpcwres(int* isub, double* v);
void getcdfpcwres(int* isub, double* v);
void getcdfyobs(int* isub, double* v);
void getpredse(int* isub, double* v);
void getllbysub(int* ns, double* v);            // ns = nsub; nsub values
// Variances of the estimated omega elements in internal coordinates, packed
// by rows; m = leneta (leneta + 1) / 2.
void getomegacholvar(double* v, int* m);
// Standard errors of the omega elements (leneta x leneta, symmetric) from
// the driver's standard-error table.
void getomegase(double* stderrtable, double* omegasetable);
// The naive pooled engine's information-based covariance of the thetas:
// its packed length nTheta (nTheta - 1) / 2, and the packed values (the
// lower triangle of an (nTheta - 1) square matrix, row by row: element
// (i, j), j <= i, from 1, at i (i - 1) / 2 + j).
void getnvinf(int* length);
void getvinf(double* out);

// Engine state that exists for the whole process, before any sizing call.
extern int odeerrorindex;     // the ODE solvers' error index
extern int numprintederrors;  // solver failure reports written by this process
extern int myid;              // process rank; 0 until an engine starts MPI

// ---------------------------------------------------------------------------
// Engine entry routines. Arguments: iteration limit, thetas (nth, in/out),
// nth, omega (neta x neta, in/out), neta, number of subjects, the first
// subject's random-effect row (neta x nsubj, out) and the standard-error work
// area. Every process but the first ends inside the engine.
#define TARVEX_ENGINE_ARGS                                                   \
  int *maxiter, double *theta0, int *nth, double *omega0, int *neta,        \
      int *nsubj, double *etaout, double *stderrtable
void engine7fo(TARVEX_ENGINE_ARGS);        // method 4, first-order
void engine7foce(TARVEX_ENGINE_ARGS);      // method 3, FOCE Lindstrom-Bates
void engine7em(TARVEX_ENGINE_ARGS);        // method 2, iterated two-stage
void engine7lagl(TARVEX_ENGINE_ARGS);      // method 5, FOCE-ELS / Laplacian
void engine7laglnp(TARVEX_ENGINE_ARGS);    // method 6, naive pooled
void engine7twostage(TARVEX_ENGINE_ARGS);  // method 1, ZUDOD
void engine7fonm(TARVEX_ENGINE_ARGS);      // methods 7, 8, 9, SAEM
#undef TARVEX_ENGINE_ARGS

// ---------------------------------------------------------------------------
// Bridge: model queries.
int allowgaussianfit_();
int ALLOWLOGTRANSFORM();
int canusesaem_();
int getnfixef_();
int getnerror_();
int getntheta_();
int getnsigma_();
int getncfmacro1_();
void getnseqomega_(int* nSeq);
void getomegasequenceinfo_(int* iSeq1, int* nEta, int* nSame);
void getpackedindexrancov_(int* iRan, int* jRan, int* index);
void getfixeferrtothetamap_(int* iaTheta, int* nth);
void getthetalimits_(double* fixefLow, double* fixefHigh);
// Text results: the characters of the name, no terminator, at most len of
// them; the rest of the buffer is left as it was.
void getfixefname_(int* i, char* name, int len);
void getranef5name_(int* i, char* name, int len);
void getobsstdevname_(int* i, char* name, int len);
void getgradienterrordescription_(char* text, int len);
int getobscount_();
void getobsname_(int* iWhichObs, char* nm);
double getobsstdev_(int* i);
int getobstype_(int* i);
int getpredobserrormap_(int* i);
double getpredvfcorrection_(int* i);
int issaemranef_(int* i);
void getsaemcmatrixsize_(int* nBaseEta, int* nExtraEta, int* nTheta);
void getsaemthetainfo_(int* iaCColToITheta, int* baCColIsLog);
void packparameters1_(double* thvec, double* omat, double* svec, double* pack,
                      int* ldOmat, int* nPack);
void unpackparameters1_(double* thvec, double* omat, double* svec,
                        double* pack, int* ldOmat);
void typxparameters1_(double* thvec, double* omat, double* svec, double* pack,
                      int* ldOmat, int* nPack);
void truncomega_(double* omat);
void setmainstdev_(double* s);
int getobsvaluecount_(int* i);
void getsaemcmatrix_(int* iSub, double* daCMat);
// 1 when the model's C matrix describes each of the nSubj subjects' design
// as the sampling engines read it: the model can use them (CanUseSAEM), its
// matrix keeps their layout (driver/SamplingLayout.h), and no covariate of
// the matrix changes within a subject (methods 1 and 7 refuse such data);
// else 0.
int cmatrixdescribessubjects_(int* nSubj);
int getmuthetatoomegaindex_(int* i);

// Bridge: run options of the sampling engines.
int getisample_();
int getmapassist_();
int getmapnp_();
int getimpsampdof_();
int getmcpem_();
int getpemrunall_();
int getpresample_();
int getsirsamp_();
int getburnin_();
int nonomegaburn_();
int noburn_();
int startfromsavedposteriors_();
double getaccratio_();
int getscramble_();
int getrunfromui_();

// Bridge: subject selection, parameters, objectives and predictions.
void setisub_(int* i);
void seteta_(double* eta);
void settheta_(double* theta);
void getnobs1_(int* i, int* n);
// Censored (below the quantification limit) observations of subject i
// (from 1), which getnobs1_ does not count.
void getncensored1_(int* i, int* n);
void fcneta_(int* n, double* eta, double* f);
// 1 when fcneta_ includes minus the log prior density of the etas.
int etaobjectivehasprior_();
void fcndfdeta_(int* n, double* eta, double* f, double* g);
void fcntheta1_(int* n, double* theta, double* f);
void FCNTHETA(int* n, double* theta, double* f);
// Each subject's share of fcntheta1_'s -LL at the n thetas, in the engine's
// subject order (NaN for a subject whose model run failed).
void fcntheta1bysub_(int* n, double* theta, double* values);
// The subjects whose -LL alone at the n thetas is no usable value (a failed
// model run, NaN, or a magnitude of 1e60 or more), as "subject \"1\",
// subject \"7\" and 2 more", blank-padded into text (len characters);
// all blank when every subject is usable.
void getunusablesubjects_(int* n, double* theta, char* text, int len);
void getpred_(double* daXPrediction, double* taLastDose, int* iaWhichDose,
              int* iaWhichReset, double* daYPrediction, double* daYObservation,
              double* daVarianceFunction, int* iaWhichObs, int* nPrediction);
// The next prediction run (getpred_) is kept for the residual table when it
// holds at most capacity observations (driver/KeptPredictions.h); clear
// forgets every kept run.
void keepnextprediction_(int* capacity);
void clearkeptpredictions_();
void newgetpred_(double* daXPrediction, double* taLastDose, int* iaWhichDose,
                 int* iaWhichReset, double* daYPrediction,
                 double* daYObservation, double* daVarianceFunction,
                 double* dYdK, double* dSdK, int* iaWhichObs,
                 int* nPrediction);

// Bridge: other engine services.
void getodelevelused_(int* level);
// A cap on the ODE tolerances of the integrations that follow: each is the
// smaller of the run's own and the cap (0: the run's own).
void setodetolerancecap_(double* cap);
void setontrajectory_(int* on);
bool _ISENABLED(int i);
[[noreturn]] void throwmodelexception_();
// Ends the run for subject i (from 0, as setisub_ counts) with the text
// after its id: Subject "<id>": <text>.
[[noreturn]] void throwsubjectexception_(int* i, const char* text);

// Bridge: ODE error reporting.
void getodeerrordescription_(int* rc, char* buf, int* len);
int odeerroroccurred_();
void setodeerrorlocationresiduals_();
void starthandlingodeerrors_();
void stophandlingodeerrors_();
void startodestderrwrite_();
int NeedHandleODEErrors();
int NeedWriteStderrODEErrors();

// Bridge: early stop and progress file.
void stopon_();
void stopoff_();
int stoprequested_();
int isstopon_();
void stopnow_();
// 1 while "stop.txt" exists in the working directory.
int stopfileexists_();
void startprogress_();
void reportprogress_(int* iteration, double* ll, const double* theta);

// Bridge: the run's start (driver/RunStart.h). runaccepted_ is 1 once the
// run is accepted; acceptrun_ accepts it, once the engine has evaluated the
// objective at the starting values.
int runaccepted_();
void acceptrun_();
// Called by every process of an MPI job at once, as an engine first starts
// MPI: a stop.txt in a folder of the job other than the first process's is
// warned of, once for each folder, and a process other than the first drops
// the results it would never write (driver/RunStart.h).
void mpijobstarted_();

// Bridge: correctly rounded elementary functions.
double log_rn_(double* x);
double exp_rn_(double* x);
double pow_rn_(double* x, double* y);
void log_rn_arr_(double* out, double* in, int n);
double pow_(double* x, double* y);
void log_arr_(double* out, double* in, int* n);

// ---------------------------------------------------------------------------
// Bound mapping of the thetas (model coordinates first, the minimiser's
// unconstrained coordinates second, in both routines). boundmap also records
// each theta's bound kind in ibtype and its closeness to a bound in ibtight.
void boundmap(int* n, double* ycoord, double* xcoord);
void boundmapinv(int* n, double* ycoord, double* xcoord);

// ---------------------------------------------------------------------------
// Quasi-Newton minimisers and their steps. Objectives have the shape
// fcn(n, x, f); the sub-problem minimiser's analytic routine returns value
// and gradient, d1(n, x, f, g). Matrices are n x n, column by column.
using MinObjective = void (*)(int* n, double* x, double* f);
using MinGradient = void (*)(int* n, double* x, double* g);
using MinValueGradient = void (*)(int* n, double* x, double* f, double* g);

void dfault(int* n, double* x, double* typx, double* fscale, int* method,
            int* iexp, int* ndigit, int* itnlimit, int* iagflg, int* iahflg,
            double* dlt, double* gradtol, double* stepmax, double* steptol);
void uminck(int* n, double* x, double* typx, double* sx, double* fscale,
            double* gradtol, int* itnlimit, int* ndigit, double* epsm,
            double* stepmax);
// The placeholder analytic gradient handed to both minimisers: g(1) = 0.
void d1fcn(int* n, double* x, double* g);
void d1fcn(int* n, double* x, double* f, double* g);

// The fixed-effect minimiser (termination codes 1, 2, 3, 4, 6, 7).
void umdriver(int* n, double* xc, MinObjective fcn, MinGradient d1fcn,
              double* typx, double* fscale, int* ndigit, int* itnlimit,
              int* icentral, double* gradtol, double* stepmax, double* steptol,
              double* xp, double* fp, double* gp, int* itrmcd, double* hess,
              double* hdiag, double* gc, double* p, double* sx, double* wrk1,
              double* wrk2, double* wrk3);
void fdgrad(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
            double* rnoise, double* g, int* iswitch);
void cdgrad(int* n, double* xc, MinObjective fcn, double* sx, double* rnoise,
            double* g, int* iretcd);
void linesearch(int* n, double* xc, double* fc, double* g, double* p,
                double* xp, double* fp, MinObjective fcn, int* mxtake,
                int* iretcd, double* stepmax, double* steptol, double* sx,
                int* icentral);
void umstop(int* n, double* xp, double* fp, double* gp, double* xc,
            int* itncnt, int* iconsecmax, double* stepmax, int* itrmcd,
            double* gradtol, double* steptol, double* sx, double* fscale,
            int* itnlimit, int* iretcd, int* mxtake);

// The sub-problem minimiser (termination codes 1 to 5; 0 after a stop
// request of this process).
void umdriverb(int* n, double* xc, MinObjective fcn, MinValueGradient d1fcn,
               double* typx, double* fscale, int* ndigit, int* itnlimit,
               int* icentral, double* gradtol, double* stepmax,
               double* steptol, double* xp, double* fp, double* gp,
               int* itrmcd, double* hess, double* hdiag, double* gc,
               double* p, double* sx, double* wrk1, int* ianalytic);
void fdgradb(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
             double* rnoise, double* g);
void cdgradb(int* n, double* xc, MinObjective fcn, double* sx,
             double* rnoise, double* g);
void linesearchb(int* n, double* xc, double* fc, double* g, double* p,
                 double* xp, double* fp, MinObjective fcn, int* mxtake,
                 int* iretcd, double* stepmax, double* steptol, double* sx);
void umstopb(int* n, double* xp, double* fp, double* gp, double* xc,
             int* itncnt, int* iconsecmax, int* itrmcd, double* gradtol,
             double* steptol, double* sx, double* fscale, int* itnlimit,
             int* iretcd, int* mxtake);
// Central-difference Hessian of the per-subject eta objective fcn at xpls
// (fpls its value there): lower triangle and diagonal of a (n x n); sx the
// typical magnitudes, stepsz and anbr work vectors of length n.
void dd2fd(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
           double* stepsz, double* anbr);
// Value and analytic gradient of subject izub's eta objective.
void d1fcnblup(int* n, double* eta, double* f, double* g);

// Small numerical routines.
int isgoodr8(double* x);  // 1 when -1e60 < x < 1e60, else 0 (NaN too)
double epsmachine();      // 2.22e-16
double dlnormdeta(double* r, double* sd, double* dr, double* dsd);
double lnerm(double* r, double* sd);

// ---------------------------------------------------------------------------
// Model Hessian and secant update shared by both minimisers.
void inithessunfac(int* n, double* sx, double* hess);
void modelhess(int* n, double* hess, double* epsm, double* sx, double* hdiag);
void choldecomp(int* n, double* hess, double* maxdiag, double* sqrteps,
                double* maxadd);
void lsolve(int* n, double* a, double* x, double* b);
void ltsolve(int* n, double* a, double* x, double* y);
void cholsolve(int* n, double* a, double* x, double* b);
void bfgsunfac(int* n, double* xc, double* xp, double* gc, double* gp,
               double* epsm, double* hess, double* hdiag, int* itncnt,
               double* rnoise, double* s, double* y, double* t);

// ---------------------------------------------------------------------------
// Per-subject store of the sub-problem minimiser's Hessian factor (column
// izub of cholsub) and the flat-prior start factor in flathess.
void getizub(int* iz, int* ibh, int* ne);
void getcholsub(int* n, double* cholsub1);
void putcholsub(double* cholsub1, int* n);
void getflatchol(int* n, double* cholsub1);

// ---------------------------------------------------------------------------
// The engine's final report: the convergence summary and final estimates in
// the engine log (first process), the final residual pass shared by every
// process (its collectives entered by all, no barrier), and the closing log block
// that every engine writes last on every process.
void writecheck(double* sework, int* idengine, const char* enginename, int* unused,
                double* loglike);
void logfinal();
// The standard errors of the engine's estimates (x: nx values in the
// coordinates of its objective) into the 3 NP^2 doubles of stderrtable.
void stderrhess(int* n, double* x, int* nx, double* stderrtable);
