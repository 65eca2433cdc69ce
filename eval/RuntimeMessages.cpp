// The model's error message store: the first message after a clear wins.
#include <sstream>
#include <string>

#include "MUtil.h"

namespace {
std::string& ErrorStore() {
  static std::string sErrorMsg;
  return sErrorMsg;
}

// Appends "<title>name=value, name=value." for count variables named by
// getName; values are read by name from the current model state.
void AppendValues(std::ostringstream& os, const char* title, int count,
                  void (*getName)(int*, char*)) {
  if (count <= 0) return;
  os << title;
  for (int i = 0; i < count; ++i) {
    char name[256] = "";
    int idx = i;
    getName(&idx, name);
    double v = 0;
    GetVarValue(name, &v);
    os << name << "=" << v << (i + 1 < count ? ", " : ".");
  }
}
}  // namespace

void SetErrorMsg(const char* msg) {
  std::string& store = ErrorStore();
  if (msg == nullptr || msg[0] == '\0') {
    store.clear();
  } else if (store.empty()) {
    store = msg;
  }
}

void ClearErrorMsg() { ErrorStore().clear(); }

const char* GetErrorMsg() { return ErrorStore().c_str(); }

bool IsErrorMessageSet() { return !ErrorStore().empty(); }

void SetErrorMessageWithParams(const char* msg) {
  if (msg == nullptr) {
    SetErrorMsg("");
    return;
  }
  std::ostringstream os;
  os << msg;
  AppendValues(os, "\r\nCurrent fixed effects: ", GetNFixef(), GetFixefName);
  AppendValues(os, "\r\nCurrent random effects: ", GetNRanef5(), GetRanef5Name);
  AppendValues(os, "\r\nStructural parameters of the subject: ", GetNumStructural(),
               GetStructuralName);
  const std::string text = os.str();
  SetErrorMsg(text.c_str());
}
