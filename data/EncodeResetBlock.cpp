// Subjects with time: reset block by reset block, each in two passes over
// its rows (first values of the covariates, then the timed records), with
// the steady-state cycles built from SS=1 and SS=2 rows.
#include <cmath>
#include <cstdio>

#include "MUtil.h"
#include "data/EncodeInternal.h"
#include "data/EncodeSubjectInternal.h"
#include "data/InputChecks.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"

using namespace encode;

namespace {

// Most cycle events a steady-state group may expand to; more means intervals
// of very different sizes, which no dosing regimen has.
constexpr int kMaxCycleEvents = 10000;

// First-row flags per source code, and the block test built on them.
struct BlockState {
  const SubjectIds& ids;
  bool firstRow[5] = {true, true, true, true, true};
  // The subject test of the last merged row asked about: the walk asks
  // several times per row, and a row's ids do not change.
  mutable int testedRow = -1;
  mutable bool testedBelongs = false;
  void Reset() {
    for (bool& f : firstRow) f = true;
  }
  bool Belongs(const CTarvex& run) const {
    if (run.iRow != testedRow) {
      testedRow = run.iRow;
      testedBelongs = RowBelongsToSubject(run, ids);
    }
    if (!testedBelongs) return false;
    const bool resetRow = run.HasReset() && run.GetReset();
    return !(resetRow && !firstRow[run.whichRD]);
  }
  void Consume(CTarvex& run) {
    if (run.whichRD >= 0 && run.whichRD < 5) firstRow[run.whichRD] = false;
    run.StepRow();
  }
};

struct Slot {
  double interval;
  int count;
  double offset;
  std::vector<DoseItem> doses;
};

struct CycleEvent {
  double time;
  int slot;
};

// A group of rows whose time lies before the group's before it: the times
// as the user wrote them (dates and clock times as in the cells), the
// subject, the file and both lines, and the way to sort the rows.
[[noreturn]] void BackwardsTimeStep(const CTarvex& run, int cursor, double previous,
                                    const CReadData* previousRd, int previousRow, double t) {
  const CReadData* rd = run.getRD();
  const int row = rd ? rd->iCurRow : -1;
  auto words = [](const CReadData* d, int r, double hours) {
    if (d) return RowTimeWords(*d, r, hours);
    char number[32];
    std::snprintf(number, sizeof number, "%g", hours);
    return std::string(number);
  };
  const std::string from = words(previousRd, previousRow, previous), to = words(rd, row, t);
  std::fprintf(stderr,
               "Error: Data file: vicinity of data row %d: backwards time step from %s to %s.\n",
               cursor + 1, from.c_str(), to.c_str());
  if (rd && previousRd) {
    std::fprintf(stderr, "  %s: data file '%s', line %d (time %s) follows ",
                 RowSubjectWords(*rd, row).c_str(), VisibleText(rd->sFileName).c_str(),
                 rd->RowLine(row),
                 to.c_str());
    if (previousRd != rd)
      std::fprintf(stderr, "data file '%s', ", VisibleText(previousRd->sFileName).c_str());
    std::fprintf(stderr, "line %d (time %s)\n", previousRd->RowLine(previousRow), from.c_str());
  }
  NoteRowsOutOfOrder(run, rd, row, previousRd, previousRow);
  TarvexErrorExit();
}

// A refused row: the message with the row's number in the merged order,
// then the data file and line of the row.
[[noreturn]] void ExitAtRow(const char* fmt, int row, const RowPlace& place) {
  std::fprintf(stderr, fmt, row);
  NoteRowPlace(place);
  TarvexErrorExit();
}

// The doses of the current row as dose items.
std::vector<DoseItem> RowDoses(CTarvex& run) {
  std::vector<double> amounts, rates;
  std::vector<int> kinds;
  std::vector<std::string> names;
  run.RecordDoseEvents(amounts, rates, kinds, names);
  std::vector<DoseItem> out;
  for (size_t i = 0; i < amounts.size(); ++i)
    out.push_back(DoseItem{amounts[i], rates[i], kinds[i], names[i]});
  return out;
}

// Exchange sort by time; equal times may change order, as the cycle's
// definition fixes.
void SortEvents(std::vector<CycleEvent>& ev) {
  const size_t n = ev.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (ev[j].time < ev[i].time) std::swap(ev[i], ev[j]);
}

void WriteEvents(CTarvex& run, const std::vector<CycleEvent>& ev,
                 const std::vector<Slot>& slots, bool clrEachDose,
                 double& last) {
  double prev = 0;
  last = 0;
  for (const CycleEvent& e : ev) {
    if (e.time - prev > 0) {
      Num2(run, e.time - prev);
      Op2(run, DT);
    }
    prev = e.time;
    last = e.time;
    for (const DoseItem& d : slots[e.slot].doses)
      if (d.amount != MISSING_VALUE && d.amount != 0)
        WriteDose(run, d, clrEachDose);
  }
}

}  // namespace

void CTarvex::ReadDataFileOneIdWithTime(
    int& cursor, double id1, double id2, double id3, double id4, double id5,
    std::vector<std::string>& uniqueNames,
    std::vector<unsigned short>& multiFlags, FILE* iniCovr, FILE* iniCarry) {
  const SubjectIds ids{{id1, id2, id3, id4, id5}};
  SetCursorRow(*this);
  const bool resetAtStart = HasReset() && GetReset();
  Op2(*this, CLR_RESET);
  // The lists of one block, kept with their room from block to block.
  static std::vector<double> covTimes;
  static std::vector<std::string> covNames;
  static std::vector<double> covValues;
  for (int b = 0; RowBelongsToSubject(*this, ids); ++b) {
    covTimes.clear();
    covNames.clear();
    covValues.clear();
    ReadDataFileOneIdResetWithTime(cursor, id1, id2, id3, id4, id5, covTimes,
                                   covNames, covValues, iniCovr, iniCarry,
                                   b > 0 ? true : resetAtStart, b);
    GetUniqueCovariateNamesAndMultiValuesFlag(covNames, covValues,
                                              uniqueNames, multiFlags);
  }
  // An unusually long block does not keep its room for the whole run.
  if (covNames.capacity() > (1u << 16)) {
    std::vector<double>().swap(covTimes);
    std::vector<std::string>().swap(covNames);
    std::vector<double>().swap(covValues);
  }
}

void CTarvex::ReadDataFileOneIdResetWithTime(
    int& cursor, double id1, double id2, double id3, double id4, double id5,
    std::vector<double>& covTimes, std::vector<std::string>& covNames,
    std::vector<double>& covValues, FILE* iniCovr, FILE* iniCarry,
    bool resetAtStart, int b) {
  const SubjectIds ids{{id1, id2, id3, id4, id5}};
  BlockState block{ids};
  const int saved[4] = {cursor, iRow1, iRow2, iRow4};
  SetCursorRow(*this);
  if (b > 0) HandlePossibleResetEvent();
  for (CReadData* rd : {&rd1, &rd2, &rd4}) {
    rd->UnmarkCovariateColmaps();
    rd->UnmarkCarryColmaps();
  }
  const bool newStyle = !bOldStyleForwardCovariates;
  const int laterMode = newStyle ? 2 : 3;

  // First pass: the first value of every covariate of the block.
  auto firstPassRow = [&](double t) {
    if (newStyle) {
      HandlePossibleGetCovariateEvents(t, id1, id2, id3, id4, id5, covTimes,
                                       covNames, covValues, iniCovr, b, 1);
      HandlePossibleGetCarryEvents(id1, id2, id3, id4, id5, iniCarry, b);
    }
    HandlePossibleGetCovariateEvents(t, id1, id2, id3, id4, id5, covTimes,
                                     covNames, covValues, iniCovr, b,
                                     laterMode);
    HandlePossibleGetCarryEvents(id1, id2, id3, id4, id5, iniCarry, b);
    block.Consume(*this);
  };
  while (block.Belongs(*this)) {
    // A group holds at least its first row, so that a time that equals
    // nothing (not a number) cannot stall the walk.
    const double t = GetTime();
    for (bool first = true; block.Belongs(*this) && (first || GetTime() == t);
         first = false) {
      const bool ss1 = HasSS() && GetSS1();
      firstPassRow(t);
      if (!ss1) continue;
      while (block.Belongs(*this) && HasSS() && GetSS2() && GetTime() >= t)
        firstPassRow(t);
    }
  }

  Op2(*this, INIT1);
  Num2(*this, 0.0);
  Op2(*this, DT);

  // Second pass: the timed records.
  CovariateLinks links;
  links.Build(covNames);
  cursor = saved[0];
  iRow1 = saved[1];
  iRow2 = saved[2];
  iRow4 = saved[3];
  SetCursorRow(*this);
  block.Reset();
  int recordCursor = 0;
  double previous = 0.0;
  bool stepOn = !bDateColumn && !resetAtStart;
  int dummy = 0;

  // Covariate settings and additional-dose columns of a steady-state row;
  // nothing else of the row is encoded.
  auto steadyStateRow = [&](double t) {
    if (newStyle)
      HandleCovariateSettingEvents(recordCursor, t, covTimes, covNames,
                                   covValues, 1, 1, &links);
    int doseFlag = 0;
    HandlePossibleADDLColEvents(dummy, doseFlag);
    HandleCovariateSettingEvents(recordCursor, t, covTimes, covNames,
                                 covValues, 1, laterMode, &links);
    block.Consume(*this);
  };
  // The interval of a steady-state row; an empty or non-positive cell
  // would give no cycle or an endless one.
  auto slotInterval = [&]() {
    const double ii = GetII();
    if (ii == MISSING_VALUE || !(ii > 0))
      ExitAtRow("Error: Data file: vicinity of data row %d: steady-state "
                "dose without a positive interdose interval.\n",
                MessageRow(*this), CurrentRowPlace(*this));
    return ii;
  };

  // The first row of the group before, for the message of a time that goes
  // back.
  const CReadData* previousRd = nullptr;
  int previousRow = -1;
  while (block.Belongs(*this)) {
    const double t = GetTime();
    if (whichRD != 4 && stepOn) {
      const double dt = t - previous;
      if (dt < 0) BackwardsTimeStep(*this, cursor, previous, previousRd, previousRow, t);
      if (dt > 0) {
        Num2(*this, dt);
        Op2(*this, DT);
      }
    }
    stepOn = true;
    if (const CReadData* rd = getRD()) {
      previousRd = rd;
      previousRow = rd->iCurRow;
    }
    for (bool first = true; block.Belongs(*this) && (first || GetTime() == t);
         first = false) {
      if (!(HasSS() && GetSS1())) {
        const int before = stream1.nBytes;
        int doseFlag = 0;
        if (newStyle)
          HandleCovariateSettingEvents(recordCursor, t, covTimes, covNames,
                                       covValues, 0, 1, &links);
        HandlePossibleADDLColEvents(dummy, doseFlag);
        HandlePossibleSteadyStateEvents(dummy, doseFlag);
        HandlePossibleADDLEvents(dummy, doseFlag);
        HandlePossibleDoseEvents(doseFlag);
        HandlePossibleEventEvents();
        HandlePossibleObservationEvents(doseFlag);
        HandleCovariateSettingEvents(recordCursor, t, covTimes, covNames,
                                     covValues, 0, laterMode, &links);
        if (stream1.nBytes > before) Op(stream1, ENDROW);
        if (whichRD == 2) Op(stream2, DOSINGTABLE);
        Op(stream2, ENDROW);
        block.Consume(*this);
        continue;
      }

      // A steady-state group: the SS=1 row and the SS=2 rows after it; its
      // refusals name the SS=1 row, or the SS=2 row at fault.
      const RowPlace group = CurrentRowPlace(*this);
      if (!HasII())
        ExitAtRow("Error: Data file: vicinity of data row %d: Missing "
                  "declaration of Interdose Interval column.\n",
                  cursor, group);
      std::vector<Slot> slots;
      slots.push_back(Slot{slotInterval(), 1, GetSSOff(), RowDoses(*this)});
      steadyStateRow(t);
      while (block.Belongs(*this) && HasSS() && GetSS2() && GetTime() >= t) {
        if (slots.size() == 10) {
          std::fprintf(stderr,
                       "Error: Data file: vicinity of data row %d: Too many "
                       "SS=2 records, max = %d \n",
                       cursor, 9);
          NoteRowPlace(CurrentRowPlace(*this));
          TarvexErrorExit();
        }
        slots.push_back(Slot{slotInterval(), 1, (GetTime() - t) + GetSSOff(),
                             RowDoses(*this)});
        steadyStateRow(t);
      }
      std::vector<double> intervals;
      for (const Slot& s : slots) intervals.push_back(s.interval);
      const double L = LeastCommonMultipleII(intervals);
      if (L == 0)
        ExitAtRow("Error: Data file: vicinity of data row %d: Cannot "
                  "determine reasonable least common multiple of "
                  "steady-state dose intervals\n",
                  cursor, group);
      double nEvents = 0;
      for (int s = (int)slots.size() - 1; s >= 0; --s) {
        slots[s].count = (int)std::floor(L / slots[s].interval);
        nEvents += std::floor(L / slots[s].interval);
        if (slots[s].offset < 0) {
          std::fprintf(stderr,
                       "Error: Data file: vicinity of data row %d: "
                       "Steady-state offset time %g is negative\n",
                       cursor, slots[s].offset);
          NoteRowPlace(group);
          TarvexErrorExit();
        }
        if (slots[s].offset > L) {
          std::fprintf(stderr,
                       "Error: Data file: vicinity of data row %d: "
                       "Steady-state offset time %g is greater than "
                       "steady-state cycle time %g\n",
                       cursor, slots[s].offset, L);
          NoteRowPlace(group);
          TarvexErrorExit();
        }
      }
      if (nEvents > kMaxCycleEvents) {
        std::fprintf(stderr,
                     "Error: Data file: vicinity of data row %d: the "
                     "steady-state cycle of %g would hold more than %d "
                     "doses.\n",
                     cursor, L, kMaxCycleEvents);
        NoteRowPlace(group);
        TarvexErrorExit();
      }

      std::vector<CycleEvent> cycle;
      for (int s = (int)slots.size() - 1; s >= 0; --s)
        for (int m = 0; m < slots[s].count; ++m)
          cycle.push_back(
              CycleEvent{m * slots[s].interval + slots[s].offset, s});
      SortEvents(cycle);
      double last;
      Op2(*this, CLR);
      Op2(*this, LP);
      WriteEvents(*this, cycle, slots, false, last);
      Num2(*this, cycle.empty() ? L : L - last);
      Op2(*this, DT);
      Op2(*this, SSEND);
      Op2(*this, RP);
      Op2(*this, SS);

      std::vector<CycleEvent> doses;
      for (int s = (int)slots.size() - 1; s >= 0; --s)
        doses.push_back(CycleEvent{slots[s].offset, s});
      SortEvents(doses);
      Op2(*this, CLR);
      Num2(*this, 1.0);
      Op2(*this, LP);
      WriteEvents(*this, doses, slots, true, last);
      Num2(*this, L - last);
      Op2(*this, DT);
      Op2(*this, RP);
      Op2(*this, ADDL);
      Op2(*this, ENDROW);
    }
    previous = t;
  }
}
