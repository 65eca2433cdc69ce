// Stand-ins for the data input orchestration and the event-stream encoder
// until they are built: reaching one ends the run with a message and status
// 1, so no run goes on without its data.
#include "data/DataBuffer.h"
#include "driver/Placeholder.h"
#include "driver/Tarvex.h"

void CTarvex::ProcessInputData() {
  PlaceholderReached(
      "data input (encoding the subjects of the column definitions and data "
      "files)");
}

void CTarvex::ReadDataFile_Phase2() {
  PlaceholderReached("the subject event-stream encoder");
}

void DataBuffer::GrowByteBuffer() {
  PlaceholderReached("the subject event-stream buffer");
}
void DataBuffer::PutByte(unsigned char) {
  PlaceholderReached("the subject event-stream buffer");
}
void DataBuffer::PutLong(int) {
  PlaceholderReached("the subject event-stream buffer");
}
void DataBuffer::PutDouble(double) {
  PlaceholderReached("the subject event-stream buffer");
}
void DataBuffer::PutString(const char*) {
  PlaceholderReached("the subject event-stream buffer");
}
void PrintByteCodes(FILE*, const unsigned char*) {
  PlaceholderReached("the event-stream listing");
}
