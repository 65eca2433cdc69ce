#include "modes/StreamSubjects.h"

#include "eval/EventStream.h"
#include "eval/Interp.h"

void WalkStreamSubjects(
    const unsigned char* stream, long size,
    const std::function<void(int level)>& onUnit,
    const std::function<void(const SubjectId& id, const unsigned char* start)>&
        onSubject) {
  if (stream == nullptr || size <= 0 || *stream != ID1) return;
  const unsigned char* const end = stream + size;
  const unsigned char* p = stream;
  SubjectId ids = {{-1, -1, -1, -1, -1}};
  int level = 0;
  while (end - p >= kIdRecordSize && OpIsIdRecord(*p) && *p <= level + 1) {
    level = *p;
    ids.data[level - 1] = StreamReadInt(p + 1);
    p += kIdRecordSize;
    onUnit(level);
    if (level < ID5) continue;
    onSubject(ids, p);
    ScanOneSubject(&p);
  }
}
