#pragma once
// Model interface: names and units. Include ModelAPI.h.
// Every name getter takes an index (int*) and a name buffer (ModelAPI.h).
// Unless said otherwise it empties the buffer first, so that an index the
// model does not have yields an empty name.

extern "C" {

// ---- Names by index ------------------------------------------------------------
// Name of theta i: the fixed effects in the model's order, then the
// residual-error standard deviations. The report, the progress file, the
// engine log and every result file name the thetas with it; /fixef files
// name fixed effects by it.
void GetFixefName(int* i, char* name);
// Units of fixed effect i (the report takes units from GetVarUnits). No
// caller.
void GetFixefUnits(int* i, char* units);
// Name of secondary parameter i.
void GetSecondaryName(int* i, char* name);
// Name of random effect i of nesting level 1 to 5. Level 5 names the
// report's random-effect columns and the result files; levels 1 to 4 have
// no caller.
void GetRanef1Name(int* i, char* name);
void GetRanef2Name(int* i, char* name);
void GetRanef3Name(int* i, char* name);
void GetRanef4Name(int* i, char* name);
void GetRanef5Name(int* i, char* name);
// Name of residual-error term i (the report's error lines).
void GetErrorName(int* i, char* name);
// Name of the standard deviation of observed variable i; "" when it has
// none. The returned text lives as long as the model.
const char* GetObsSigmaName(int* i);
// Names of covariate i, structural parameter i and dose point i. The
// covariate and structural getters leave the buffer untouched for an index
// the model does not have.
void GetCovariateName(int* i, char* name);
void GetStructuralName(int* i, char* name);
void GetCompartmentName(int* i, char* name);
// Observed variable i: its name (returned; "" for another index, the text
// lives as long as the model), the same into a buffer, the name of its
// prediction variable and of its independent variable (usually "t").
const char* GetObservationName(int* i);
void GetObsName(int* i, char* name);
void GetPredName(int* i, char* name);
void GetIVarName(int* i, char* name);

// ---- Indices by name ----------------------------------------------------------------
// The index of a covariate, structural parameter, dose point or observed
// variable of that name; -1 when the model has none. The data reader maps
// the column definitions' names through them (cov(WT = ...), dose(Aa = ...),
// obs(CObs = ...)); the interpreter finds a dose's compartment.
// GetStructuralNumber has no caller.
int GetCovariateNumber(const char* name);
int GetStructuralNumber(const char* name);
int GetCompartmentNumber(const char* name);
int GetObservationNumber(const char* name);

// Plot variable i (plot mode, /plotin): a flag word and the names of its
// observed variable ("" for none) and of its predicted variable. The plot
// output lists every plot variable by its predicted name with its flags; a
// request of the plot input names a predicted variable, and its observed
// variable gives the data points drawn beside the curve. For each request
// the plot output carries whether bit 1 (value 2) of the flags is set; the
// models of this repository write 287 for an observed variable with its
// prediction, 283 for a covariate and 25 for a parameter or time.
void GetPlotVarInfo(int* i, int* flags, char* obsName, char* predName);

// ---- Units ----------------------------------------------------------------------------
// The data's units line ("#@") gives the units of the time, covariate,
// observation and dose columns; the model derives every other variable's
// units from them, so that the report can print "tvV L" or "tvKa 1/h".
// Empties the units of every variable that can carry units (start of a run).
void ClearUnits();
// Stores the units text of a variable fed from the data (time, covariates,
// observations, dose points and their first-dose records); other names are
// ignored. Keeps the pointer: the text must outlive the run. Later units for
// a variable that already has units are ignored.
void SetVarUnits(const char* name, const char* units);
// Copies the units of any model variable into units (MODEL_UNITS_BUFFER_SIZE
// chars): the stored ones, or units derived from them with _units_Div and
// the other unit builders of MUtil ("amt/conc" for a volume, "1/time" for a
// rate constant); "" for a name without units. A dimensionless quantity,
// such as a log-parameter and its random effect, takes __NumberString(0)
// ("0"): the report then shows no unit for it.
void GetVarUnits(const char* name, char* units);

}  // extern "C"
