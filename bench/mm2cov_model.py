#!/usr/bin/env python3
"""Writes the model folder of bench/table_requests.sh: the bundled model of
Work/ (two compartments, first-order absorption, Michaelis-Menten
elimination) with two time-varying covariates in its equations, CRCL on Vmax
(Vmax = tvVmax*CRCL/100*e^nVmax) and WT on V (V = tvV*WT/70*e^nV), where the
bundled model reads WT without using it. Made from Work/'s sources at each
run rather than kept as a copy of them; a change of those sources that the
edits below no longer fit stops the script, naming the text not found.

Usage: python3 bench/mm2cov_model.py <repository> <folder to write>"""
import os
import sys


def replace(text, old, new):
    if old not in text:
        sys.exit("mm2cov_model.py: Work/'s model no longer holds: " + old[:70])
    return text.replace(old, new, 1)


def model(m):
    m = replace(m, "// Generated model, first of two files",
                "// The table benchmark's model (bench/mm2cov_model.py): Work/'s model with\n"
                "// CRCL on Vmax and WT on V. First of two files")
    m = replace(m, "static double WT = MISSING_VALUE, _initial_WT = MISSING_VALUE;",
                "static double WT = MISSING_VALUE, _initial_WT = MISSING_VALUE;\n"
                "static double CRCL = MISSING_VALUE, _initial_CRCL = MISSING_VALUE;\n"
                "static double VmaxFactor() { return CRCL == MISSING_VALUE ? 1.0 : CRCL / 100.0; }\n"
                "static double VFactor() { return WT == MISSING_VALUE ? 1.0 : WT / 70.0; }")
    m = replace(m, "void SetCovariate(double, const char* name, double v) {\n",
                "void SetCovariate(double, const char* name, double v) {\n"
                "  if (std::strcmp(name, \"CRCL\") == 0) {\n"
                "    if (CRCL == MISSING_VALUE) _initial_CRCL = v;\n"
                "    CRCL = v;\n"
                "    return;\n"
                "  }\n")
    m = replace(m, "                        int bForward) {\n",
                "                        int bForward) {\n"
                "  if (std::strcmp(name, \"CRCL\") == 0) {\n"
                "    CRCL = bForward ? first : second;\n"
                "    return;\n"
                "  }\n")
    m = replace(m, "  WT = _initial_WT = MISSING_VALUE;",
                "  WT = _initial_WT = MISSING_VALUE;\n  CRCL = _initial_CRCL = MISSING_VALUE;")
    m = replace(m, '  SetCovariate(curTime, "WT", _initial_WT);',
                '  SetCovariate(curTime, "WT", _initial_WT);\n'
                '  SetCovariate(curTime, "CRCL", _initial_CRCL);')
    m = replace(m, "  if (WT == MISSING_VALUE) {\n",
                "  if (CRCL == MISSING_VALUE) {\n"
                "    SetErrorMsg(\"Covariate 'CRCL' not set\");\n"
                "    NotOK();\n"
                "  }\n"
                "  if (WT == MISSING_VALUE) {\n")
    m = replace(m, "r.Vmax = FX(tvVmax) * expEta", "r.Vmax = FX(tvVmax) * VmaxFactor() * expEta")
    m = replace(m, "r.V = FX(tvV) * expEta", "r.V = FX(tvV) * VFactor() * expEta")
    m = replace(m, "  Vmax = FX(tvVmax) * _exp_cached(", "  Vmax = FX(tvVmax) * VmaxFactor() * _exp_cached(")
    m = replace(m, "  V = FX(tvV) * _exp_cached(", "  V = FX(tvV) * VFactor() * _exp_cached(")
    m = replace(m, '{"WT", &WT},', '{"WT", &WT}, {"CRCL", &CRCL},')
    return m


def model_static(s):
    s = replace(s, "// Generated model, second of two files",
                "// The table benchmark's model (bench/mm2cov_model.py), second of two files")
    s = replace(s, '{283, "", "WT"}};', '{283, "", "WT"}, {283, "", "CRCL"}};')
    s = replace(s, "const PlotVar kPlotVars[7]", "const PlotVar kPlotVars[8]")
    s = replace(s, "int GetNPlotVar() { return 7; }", "int GetNPlotVar() { return 8; }")
    s = replace(s, "  if (*i < 0 || *i >= 7) return;", "  if (*i < 0 || *i >= 8) return;")
    s = replace(s, "int GetNumCovariates() { return 1; }", "int GetNumCovariates() { return 2; }")
    s = replace(s, '  if (*i == 0) std::strcpy(name, "WT");',
                '  if (*i == 0) std::strcpy(name, "WT");\n  if (*i == 1) std::strcpy(name, "CRCL");')
    s = replace(s, 'int GetCovariateNumber(const char* name) { return std::strcmp(name, "WT") == 0 ? 0 : -1; }',
                'int GetCovariateNumber(const char* name) {\n'
                '  if (std::strcmp(name, "CRCL") == 0) return 1;\n'
                '  return std::strcmp(name, "WT") == 0 ? 0 : -1;\n}')
    s = replace(s, "  if (*i == 0) *cat = 0;", "  if (*i == 0 || *i == 1) *cat = 0;")
    s = replace(s, "  if (*i == 0) *dir = 1;", "  if (*i == 0 || *i == 1) *dir = 1;")
    s = replace(s, "int ModelUniqueId() { return 990; }", "int ModelUniqueId() { return 991; }")
    return s


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name, edit in (("Model.cpp", model), ("ModelStatic.cpp", model_static)):
        with open(os.path.join(root, "Work", name)) as f:
            text = edit(f.read())
        with open(os.path.join(out, name), "w") as f:
            f.write(text)


main()
