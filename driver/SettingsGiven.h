#pragma once
// What the words of a parse set, and where each was written: the command
// line, or a flag file and its line. A setting given again with another
// value replaces the first, as it always has; the parse says so when it
// ends (an option repeated in a flag file and on the command line is how a
// stored flag file is overridden, so it is warned, never refused). The words
// that named the files also tell the messages about them where that was.
#include <string>
#include <vector>

// Where a word was written: flagFile is the name after "@" (empty for the
// command line), line its line there.
struct WordSource {
  std::string flagFile;
  int line = 0;
};
// "flag file 'f.flg', line 2", or "the command line".
std::string DescribeSource(const WordSource& source);

// One occurrence of a setting: the words as written ("/n 3", "/d1 c.txt
// d.txt", "output_file out.txt"), the value they set, and where.
struct SettingGiven {
  std::string words;
  std::string value;
  WordSource source;
};

// Forgets every setting noted (at the start of a parse).
void ClearSettingsGiven();
// Notes that the words set the setting key to value. Options that set one
// setting under two names (/bstrat and /bstrat1) share its key.
void NoteSettingGiven(const std::string& key, const std::string& words,
                      const std::string& value, const WordSource& source);
// The last occurrence of key; null when it was not given.
const SettingGiven* LastSettingGiven(const std::string& key);

// The warning lines (without "Warning: ") of the settings given more than
// once with values that differ, each naming every occurrence and saying
// that the last one is used; of a /pcseed below 1, which leaves the seed as
// it was; and of /boot 0, which draws from where the seed of /pcseed left
// the generator rather than from a seed of its own.
std::vector<std::string> SettingsGivenWarnings();
