#pragma once
// Model interface: dosing. Include ModelAPI.h.
//
// A dose record of the data names a dose point (GetCompartmentNumber gives
// iCpt). The interpreter calls a Schedule entry point, which turns the dose
// into actions of the dosing action queue (InsertAction, MUtil.h), applying
// the dose point's lag time and bioavailability; the queue calls the
// Perform entry points when the clock reaches each action. Each compartment
// can have two dose points (1 and 2, for example a bolus and a zero-order
// input into the same compartment). Amounts, rates and times are in the
// units of the data's dose and time columns.
//
// The action codes a model queues (all with priority 0 and a null pointer):
// ACTION_DOSEMARK (9) at the dose time, which counts the dose and records
// its time as the last dose's; ACTION_BOLUS1 (1) with the amount times the
// bioavailability and MISSING_VALUE; ACTION_INFSTRT1 (2) and ACTION_INFEND1
// (3, at the start plus amount/rate) with the rate times the
// bioavailability; and, when mark is set, the report actions
// ACTION_BOLUSREPORT1 (21, the amount) or ACTION_INFREPORT1 (22, amount and
// rate) at the dose time, which tell the installed callback table of the
// dose. Dose point 2 uses the codes 4, 5, 6, 24 and 25.

extern "C" {

// Queues a bolus of amt into dose point 1 of compartment iCpt, tRel after
// the current time (the data's doses come with tRel 0 and mark set); the
// first amount of the subject is kept as a first-dose record (AaDose for the
// dose point Aa). addl is not used. Every compartment the model lists
// (GetCompartmentName) may be named by a dose statement, so each must take
// the dose; a compartment without such a dose point queues nothing, and the
// interpreter then fails the subject with a message that names the dose,
// which would otherwise be lost.
void ScheduleBolus1(int mark, double tRel, int iCpt, double amt, int addl);
// Queues an infusion of amt at rate (duration amt/rate); a rate of 0 queues
// nothing.
void ScheduleIV1(int mark, double tRel, int iCpt, double amt, double rate, int addl);
// The same for dose point 2.
void ScheduleBolus2(int mark, double tRel, int iCpt, double amt, int addl);
void ScheduleIV2(int mark, double tRel, int iCpt, double amt, double rate, int addl);
// Add dv to the state of compartment iCpt (a bolus), add dv to its
// infusion rate zzIRate (an infusion starts) or subtract it (one ends).
// Each first turns a solver start state of 2 into 3 (_piState), since the
// state changes from outside the equations.
void PerformBolus1(double* pt, double* zzY, double* zzR, int iCpt, double dv, double rate);
void PerformBolus2(double* pt, double* zzY, double* zzR, int iCpt, double dv, double rate);
void PerformInfStrt1(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfStrt2(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfEnd1(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
void PerformInfEnd2(double* pt, double* zzY, double* zzR, double* zzIRate, int iCpt, double dv);
// Adds dv to integrated state iCpt. No caller.
void AddToCpt(double* zzY, int iCpt, double dv);

}  // extern "C"
