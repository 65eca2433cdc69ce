#pragma once
// Names, keys and ids that differ from one another only by characters at
// their start or end that are no letter or digit: "ID!" and "ID", "1." and
// "1", a key "v" written with a no-break space before it. A reader that
// finds such a text where the other one is meant (a column a statement
// names, the id of the rows around it, a key a map() gives) refuses it,
// naming the characters, rather than read it as another name.
#include <string>
#include <string_view>

// The text without the characters at its start and end that are no ASCII
// letter or digit (punctuation, blanks, control bytes, and every character
// beyond ASCII: a no-break space, a typographic quote, a full-width form).
std::string_view WithoutEdgeMarks(std::string_view text);

// Whether two different texts are the same once both are taken without
// such characters, and hold a letter or digit; with `anyCase` also when
// their letters differ only in case ("Init" and "init").
bool DifferOnlyByEdgeMarks(std::string_view a, std::string_view b, bool anyCase = false);

// What `marked` has that `plain` has not, in words, for a message: "'!'
// after it", "a no-break space (U+00A0) before it", "'-' before it and '.'
// after it", "its letter case"; the first character of each end named.
std::string EdgeMarksWords(std::string_view marked, std::string_view plain);
