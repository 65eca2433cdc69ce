#pragma once
#include <string>

// A fatal model or run error. Raised as a pointer to a heap object and caught
// by the job sequence, which prints it and ends the process.
class CModelException {
 public:
  explicit CModelException(std::string text) : m_text(std::move(text)) {}
  // Virtual: a catcher deletes what it caught through a pointer to this base.
  virtual ~CModelException() = default;
  virtual const char* GetErrorMessage() const;

 private:
  std::string m_text;
};

// The failure of one subject's model run: the model stored a message and
// could not go on (an ODE integration that could not reach the end of an
// interval, a dose the model refused, ...). Raised by
// ThrowSubjectModelException; a fatal error like any other for the job
// sequence, but an engine that ran the subject at a trial point catches it
// and rejects the point instead.
class CSubjectModelException : public CModelException {
 public:
  using CModelException::CModelException;
};

[[noreturn]] void ThrowModelException(const char* text);
[[noreturn]] void ThrowModelException(const std::string& text);
// Raises the failure of the subject whose level-5 id index is given when the
// model has stored an error message (as a CSubjectModelException whose text
// is the subject's id and the message); returns without effect otherwise.
void ThrowSubjectModelException(int idIndex);
// The failure of that subject as one text: "Subject \"<id>\": " and the
// model's stored message, or "its run failed" when the model stored none, so
// that a failed subject is never reported without a word.
std::string SubjectFailureText(int idIndex);
// The warning text of a subject that failed while an output was written:
// its failure text, then "Its <items> in <where> end where its run failed."
// (items "rows", "curves"; where "'dat3.txt'", "the table 't.csv'").
std::string FailedSubjectWarning(const std::string& failure, const char* items,
                                 const std::string& where);
// The orderly fatal end of the process: says so, flushes, exits with status 1.
[[noreturn]] void TarvexErrorExit();
// A program that reads many inputs in one process (the readers' tests) sets a
// handler that throws: an input the run refuses then ends that input's
// reading, not the process. Null, the default, keeps the exit. A handler
// that returns changes nothing.
void SetErrorExitHandler(void (*handler)());
