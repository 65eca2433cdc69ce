// The /xe and /simvar lists, read whole or refused.
#include "driver/ListOptionValues.h"

#include <climits>
#include <string>

#include "driver/Utilities.h"

namespace {

// The terminating zero fails all four of these tests, so the loops below stop at the end of the
// text without a length check.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Listed(const std::vector<std::string>& items) { return ListedInWords(items); }

std::string Listed(const std::vector<int>& items) {
  std::vector<std::string> numbers;
  for (int n : items) numbers.push_back(std::to_string(n));
  return ListedInWords(numbers);
}

// The head of a refusal: the option and its value as written.
std::string Head(const char* option, const char* text) {
  return "option " + VisibleText(option) + " \"" + VisibleText(text) + "\": ";
}

}  // namespace

// Separators are skipped before each number, so a leading or doubled one counts for nothing: "-5"
// gives 5, and "2__3" gives 2 and 3.
ListRead<int> ReadEnableList(const char* option, const char* text) {
  ListRead<int> read;
  const char* p = text;
  const char* unread = p;
  for (;;) {
    while (*p == '_' || *p == '-') ++p;
    if (!IsDigit(*p)) break;
    const char* start = p;
    long long n = 0;
    // n stops growing once it passes INT_MAX, which keeps the product within long long, while p
    // still runs to the last digit so that the refusal quotes the whole number. For 99999999999, n
    // stays at 9999999999 after ten digits.
    for (; IsDigit(*p); ++p) n = n <= INT_MAX ? n * 10 + (*p - '0') : n;
    // A number beyond an int would be read as another number.
    if (n > INT_MAX) {
      read.items.clear();
      read.problem = Head(option, text) + "'" + std::string(start, p) +
                     "' is no fixed-effect number, which is a whole number from 0 to " +
                     std::to_string(INT_MAX) + "; the numbers of the fixed effects are "
                     "separated by '_' or '-', as in " + VisibleText(option) + " 0_5";
      return read;
    }
    read.items.push_back(static_cast<int>(n));
    // unread stays at the end of the last number while p moves on over separators, so the refusal
    // of "0_5_x" quotes "_x".
    unread = p;
  }
  // Separators at the end are read; anything else from where the last
  // number ended is not.
  if (!*p) return read;
  const std::string rest = VisibleText(unread);
  const std::string what =
      read.items.empty()
          ? "'" + rest + "' is no fixed-effect number, so the run would switch on none"
          : "'" + rest + "' after " + Listed(read.items) + " is not read, so the run would "
                "switch on fixed effect" + (read.items.size() > 1 ? "s " : " ") +
                Listed(read.items) + " alone";
  read.problem = Head(option, text) + what +
                 "; the numbers of the fixed effects are separated by '_' or '-', as in " +
                 VisibleText(option) + " 0_5";
  return read;
}

ListRead<std::string> ReadSimVarList(const char* option, const char* text) {
  ListRead<std::string> read;
  // Without this test an empty value would pass as a list read whole, since the loop would leave
  // unread at the terminating zero.
  if (!*text) {
    read.problem = "option " + VisibleText(option) + " expects a list of variable names, got ''";
    return read;
  }
  const char* p = text;
  const char* unread = p;  // where the text not yet read begins
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!IsLetter(*p)) break;
    const char* start = p;
    while (IsNameChar(*p)) ++p;
    read.items.emplace_back(start, p);
    while (IsBlank(*p)) ++p;
    // A comma counts as read only once a name follows it: "C,Ke," ends with unread at the last
    // comma, which is then refused, while "C Ke" ends with unread at "Ke".
    unread = p;
    if (*p != ',') break;
    ++p;
  }
  if (!*unread) return read;
  // Blanks at the end are dropped so that "C, " leaves just "," and gets the message about a
  // missing name.
  std::string rest = VisibleText(unread);
  while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
  std::string what;
  if (read.items.empty())
    what = "'" + rest + "' is no variable name, so the run would simulate nothing";
  else if (rest == ",")
    what = "',' after " + Listed(read.items) + " is followed by no name";
  else
    what = "'" + rest + "' after " + Listed(read.items) + " is not read, so the run would " +
           "simulate " + Listed(read.items) + " alone";
  read.problem = Head(option, text) + what +
                 "; the variables are separated by commas, as in " + VisibleText(option) +
                 " C,Ke, each a name of letters, digits and '_' that begins with a letter";
  return read;
}
