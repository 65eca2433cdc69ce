// The run state's forwarders to the row event encoders of the dataset that
// owns the current merged row; without one they do nothing.
#include "data/ReadData.h"
#include "driver/Tarvex.h"

// Every forwarder in turn asks getRD() on its own call, so the encoder that runs belongs to the
// dataset current at that moment. The caller is not told whether one was found: names and values
// then keep what they held.
void CTarvex::HandlePossibleGetCovariateEventsNoTime(
    double id1, double id2, double id3, double id4, double id5,
    std::vector<std::string>& names, std::vector<double>& values,
    FILE* iniCovr) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleGetCovariateEventsNoTime(*this, id1, id2, id3, id4, id5,
                                               names, values, iniCovr);
}

void CTarvex::HandlePossibleGetCarryEventsNoTime(double id1, double id2,
                                                 double id3, double id4,
                                                 double id5, FILE* iniCarry) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleGetCarryEventsNoTime(*this, id1, id2, id3, id4, id5,
                                           iniCarry);
}

// The three vectors go by reference and are not cleared here, so entries from an earlier row stay
// unless the caller or the encoder removes them.
void CTarvex::HandlePossibleGetCovariateEvents(
    double t, double id1, double id2, double id3, double id4, double id5,
    std::vector<double>& covTimes, std::vector<std::string>& covNames,
    std::vector<double>& covValues, FILE* iniCovr, int block, int mode) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleGetCovariateEvents(*this, t, id1, id2, id3, id4, id5,
                                         covTimes, covNames, covValues,
                                         iniCovr, block, mode);
}

void CTarvex::HandlePossibleGetCarryEvents(double id1, double id2, double id3,
                                           double id4, double id5,
                                           FILE* iniCarry, int block) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleGetCarryEvents(*this, id1, id2, id3, id4, id5, iniCarry,
                                     block);
}

// Both flags are left as they came when there is no dataset, so the caller must give them a value
// before the call.
void CTarvex::HandlePossibleSteadyStateEvents(int& flag, int& doseFlag) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleSteadyStateEvents(*this, flag, doseFlag);
}

// The steady-state and ADDLCol forwarders take the same parameters, so a call sent to the wrong
// one of the three would still compile.
void CTarvex::HandlePossibleADDLEvents(int& flag, int& doseFlag) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleADDLEvents(*this, flag, doseFlag);
}

void CTarvex::HandlePossibleADDLColEvents(int& flag, int& doseFlag) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleADDLColEvents(*this, flag, doseFlag);
}

void CTarvex::HandlePossibleDoseEvents(int& doseFlag) {
  if (CReadData* rd = getRD()) rd->HandlePossibleDoseEvents(*this, doseFlag);
}

// Alone among the forwarders this one does not hand over *this: the encoder gets just the four
// lists, which it can change in place.
void CTarvex::RecordDoseEvents(std::vector<double>& amounts,
                               std::vector<double>& rates,
                               std::vector<int>& kinds,
                               std::vector<std::string>& names) {
  if (CReadData* rd = getRD())
    rd->RecordDoseEvents(amounts, rates, kinds, names);
}

void CTarvex::HandlePossibleEventEvents() {
  if (CReadData* rd = getRD()) rd->HandlePossibleEventEvents(*this);
}

// doseFlag comes by value here but by reference in the dose forwarders: this call must follow them
// to see what they set.
void CTarvex::HandlePossibleObservationEvents(int doseFlag) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleObservationEvents(*this, doseFlag);
}

// recordCursor goes by reference, so the encoder can move it between calls; links is passed on as
// it is, null included.
void CTarvex::HandleCovariateSettingEvents(
    int& recordCursor, double t, const std::vector<double>& covTimes,
    const std::vector<std::string>& covNames,
    const std::vector<double>& covValues, int suppress, int mode,
    const CovariateLinks* links) {
  if (CReadData* rd = getRD())
    rd->HandleCovariateSettingEvents(*this, recordCursor, t, covTimes,
                                     covNames, covValues, suppress, mode,
                                     links);
}

void CTarvex::HandleCovariateSettingEventsNoTime(
    double id1, double id2, double id3, double id4, double id5,
    FILE* iniCovr, int notFirstRow, std::vector<std::string>& rowNames,
    std::vector<double>& rowValues) {
  if (CReadData* rd = getRD())
    rd->HandleCovariateSettingEventsNoTime(*this, id1, id2, id3, id4, id5,
                                           iniCovr, notFirstRow, rowNames,
                                           rowValues);
}

// The row lists are const here but writable in HandleCovariateSettingEventsNoTime, which has to
// run first if its values are to be seen.
void CTarvex::HandlePossibleObservationEventsNoTime(
    const std::vector<std::string>& rowNames,
    const std::vector<double>& rowValues) {
  if (CReadData* rd = getRD())
    rd->HandlePossibleObservationEventsNoTime(*this, rowNames, rowValues);
}
