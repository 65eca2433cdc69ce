// Records laid out by a format literal: the parser of the literal and the
// placing of values into its descriptors.
#include <cctype>
#include <cstdio>

#include "ode/FortranFormat.h"

namespace fortfmt {
namespace {

using Items = std::vector<Layout::Item>;

// Recursive descent over the literal, with m_p as the shared reading position. Repeat counts and
// groups are expanded while parsing, so Layout can walk a flat list with one index: "2(i3,1x)"
// becomes I3, X1, I3, X1.
class Parser {
 public:
  explicit Parser(std::string_view s) : m_s(s) {}

  Items Parse() {
    Items items;
    SkipBlanks();
    if (Peek() == '(') {
      // The list ends at the parenthesis that matches this one; text after it is not read.
      ++m_p;
      ParseList(items);
    } else {
      ParseList(items);
    }
    return items;
  }

 private:
  // The NUL at the end lets callers test the next character without a bounds check of their own.
  char Peek() const { return m_p < m_s.size() ? m_s[m_p] : '\0'; }
  void SkipBlanks() {
    while (m_p < m_s.size() && (m_s[m_p] == ' ' || m_s[m_p] == '\t')) ++m_p;
  }
  // Digits, blanks between them ignored; -1 when there are none.
  int Number() {
    SkipBlanks();
    if (!std::isdigit((unsigned char)Peek())) return -1;
    long long v = 0;
    while (true) {
      SkipBlanks();
      const char c = Peek();
      if (!std::isdigit((unsigned char)c)) break;
      // Further digits are consumed but no longer added, which keeps the number at 999999 or below
      // and free of overflow.
      if (v < 100000) v = v * 10 + (c - '0');
      ++m_p;
    }
    return (int)v;
  }

  // Items up to the closing parenthesis of the list (or the end).
  void ParseList(Items& items) {
    while (m_p < m_s.size()) {
      SkipBlanks();
      const char c = Peek();
      if (c == ')') {
        ++m_p;
        return;
      }
      if (c == ',') {
        ++m_p;
        continue;
      }
      ParseItem(items);
    }
  }

  // The leading number is a repeat count for most descriptors, but the number of blanks for X and
  // the number of characters for H. So "4x" is one item of width 4, and "3habc" is the literal
  // "abc".
  void ParseItem(Items& items) {
    const int count = Number();
    const int repeat = count < 0 ? 1 : count;
    SkipBlanks();
    const char c = (char)std::toupper((unsigned char)Peek());
    if (c == '\0') return;
    // Stepping over the letter before the switch guarantees progress, so the loop in ParseList
    // ends even with unknown descriptors.
    ++m_p;
    switch (c) {
      case '(': {
        Items group;
        ParseList(group);
        for (int r = 0; r < repeat; ++r) items.insert(items.end(), group.begin(), group.end());
        return;
      }
      case 'X':
        items.push_back({'X', repeat, 0, {}});
        return;
      case 'H': {
        std::string text;
        for (int k = 0; k < repeat && m_p < m_s.size(); ++k) text += m_s[m_p++];
        items.push_back({'L', 0, 0, text});
        return;
      }
      case '\'':
      case '"': {
        std::string text;
        while (m_p < m_s.size()) {
          if (m_s[m_p] == c) {
            // A doubled quote stands for one quote character, so 'it''s' gives it's. The other
            // kind of quote is plain text inside the literal.
            if (m_p + 1 < m_s.size() && m_s[m_p + 1] == c) {
              text += c;
              m_p += 2;
              continue;
            }
            ++m_p;
            break;
          }
          text += m_s[m_p++];
        }
        for (int r = 0; r < repeat; ++r) items.push_back({'L', 0, 0, text});
        return;
      }
      case '/':
        for (int r = 0; r < repeat; ++r) items.push_back({'/', 0, 0, {}});
        return;
      // The number before P was already read as the count and is dropped with it, so "1PE12.4"
      // leaves a plain E12.4 item.
      case 'P':  // scale factor: not used by the engine's layouts
        return;
      case 'A': {
        const int w = Number();
        for (int r = 0; r < repeat; ++r) items.push_back({'A', w, 0, {}});
        return;
      }
      case 'I':
      case 'E':
      case 'F':
      case 'G': {
        int w = Number();
        int d = 0;
        SkipBlanks();
        if (Peek() == '.') {
          ++m_p;
          d = Number();
          if (d < 0) d = 0;
        }
        if (w < 0) w = 0;
        for (int r = 0; r < repeat; ++r) items.push_back({c, w, d, {}});
        return;
      }
      default:
        return;  // an unknown descriptor is skipped
    }
  }

  std::string_view m_s;
  std::size_t m_p = 0;
};

bool IsData(char kind) {
  return kind == 'I' || kind == 'E' || kind == 'F' || kind == 'G' || kind == 'A';
}

std::string TextField(std::string_view text, int width) {
  if (width < 0) return std::string(text);
  // Text that is too long is cut, not replaced by asterisks as numbers are: "abcdef" in width 3
  // gives "abc".
  if ((int)text.size() >= width) return std::string(text.substr(0, (std::size_t)width));
  return std::string((std::size_t)width - text.size(), ' ') + std::string(text);
}

}  // namespace

Layout::Layout(std::string_view format) : m_items(Parser(format).Parse()) {
  for (const Item& it : m_items) m_hasData = m_hasData || IsData(it.kind);
}

// On return m_pos stands on a data descriptor. The layout must contain one, or the loop would wrap
// round without end; Place checks m_hasData for that reason before calling.
void Layout::Advance() {
  while (true) {
    if (m_pos >= m_items.size()) {
      m_text += '\n';
      m_pendingBlanks = 0;
      m_pos = 0;
    }
    const Item& it = m_items[m_pos];
    if (IsData(it.kind)) return;
    if (it.kind == 'X') {
      // Blanks are only counted here and written once a literal or a value follows, so a line end
      // discards them.
      m_pendingBlanks += it.width;
    } else if (it.kind == 'L') {
      m_text.append((std::size_t)m_pendingBlanks, ' ');
      m_pendingBlanks = 0;
      m_text += it.literal;
    } else if (it.kind == '/') {
      m_text += '\n';
      m_pendingBlanks = 0;
    }
    ++m_pos;
  }
}

// valueKind is the type of the value ('I', 'R' or 'T'), while it.kind is the descriptor it meets;
// the two may differ. With "(i3,2x,i3)" the values 7, 8 and 9 give "  7    8", then a new line
// with "  9".
void Layout::Place(char valueKind, long long i, double d, std::string_view t) {
  if (!m_hasData) return;
  Advance();
  const Item& it = m_items[m_pos];
  m_text.append((std::size_t)m_pendingBlanks, ' ');
  m_pendingBlanks = 0;
  const double real = valueKind == 'I' ? (double)i : d;
  switch (it.kind) {
    case 'I':
      // A real value loses its fraction under I, and a text is placed as text under a numeric
      // descriptor.
      m_text += valueKind == 'T' ? TextField(t, it.width) : IntField(valueKind == 'I' ? i : (long long)d, it.width);
      break;
    case 'E':
      m_text += valueKind == 'T' ? TextField(t, it.width) : EField(real, it.width, it.decimals);
      break;
    case 'F':
      m_text += valueKind == 'T' ? TextField(t, it.width) : FixedField(real, it.width, it.decimals);
      break;
    case 'G':
      m_text += valueKind == 'T' ? TextField(t, it.width) : GField(real, it.width, it.decimals);
      break;
    default:  // 'A'
      if (valueKind == 'T') {
        m_text += TextField(t, it.width);
      } else {
        // A real value under A takes the 25-column list form whatever the width says.
        m_text += valueKind == 'I' ? IntField(i, it.width < 0 ? 0 : it.width)
                                   : ListDouble(d);
      }
      break;
  }
  // Literals after this descriptor wait for the next value or for Str, so a full layout does not
  // open a new line by itself.
  ++m_pos;
}

Layout& Layout::Int(long long value) {
  Place('I', value, 0, {});
  return *this;
}

Layout& Layout::Real(double value) {
  Place('R', 0, value, {});
  return *this;
}

Layout& Layout::Text(std::string_view text) {
  Place('T', 0, 0, text);
  return *this;
}

std::string Layout::Str() const {
  // Literals that follow the last value, up to the next data descriptor or
  // the end of the layout.
  std::string text = m_text;
  // The work is done on copies, so Str may be called between values without disturbing the
  // placing. With "(i3,' m',i3)" and only the value 7 the result is "  7 m".
  int blanks = m_pendingBlanks;
  for (std::size_t p = m_pos; p < m_items.size(); ++p) {
    const Item& it = m_items[p];
    if (IsData(it.kind)) break;
    if (it.kind == 'X') {
      blanks += it.width;
    } else if (it.kind == 'L') {
      text.append((std::size_t)blanks, ' ');
      blanks = 0;
      text += it.literal;
    } else if (it.kind == '/') {
      text += '\n';
      blanks = 0;
    }
  }
  return text;
}

void Layout::Write(std::FILE* out) const {
  const std::string s = Str();
  std::fputs(s.c_str(), out);
  std::fputc('\n', out);
}

}  // namespace fortfmt
