/*
 * Parses FTP directory listings into FindData records without any network access. ParseListing and
 * ParseFacts split a reply into lines through ParseLines. ParseListLine sends a line that starts
 * with a digit to the DOS parser and any other line to the Unix parser, while ParseFactsLine reads
 * MLSD facts. Every parsed date passes through ValidOrEpoch, so an impossible date becomes the
 * default CalendarTime instead of dropping the entry. Unix dates without a year are first placed
 * relative to `now` and marked yearless, and PlaceYearsAround may later move them relative to an
 * anchor entry from the same listing.
 */
#include "ftp/FtpListing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

namespace inet {
namespace {

// A token's text views into the caller's line, so the line must outlive it. `end` lets a parser
// take the rest of the raw line as the name, keeping the blanks inside it.
struct Token {
  std::string_view text;
  size_t end = 0;  // offset just past the token in the line
};

// Splits on spaces and tabs and stops after `maxTokens` tokens, leaving the rest untouched. For
// example, "a  b\tc d" with 3 gives "a", "b" and "c". An empty or all-blank line gives no tokens.
std::vector<Token> Tokenize(std::string_view line, size_t maxTokens) {
  std::vector<Token> tokens;
  size_t pos = 0;
  while (tokens.size() < maxTokens) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size()) break;
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    tokens.push_back({line.substr(start, pos - start), pos});
  }
  return tokens;
}

bool ParseNumber(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  // from_chars accepts neither a sign nor blanks, and the pointer check refuses trailing text. So
  // "12" passes but "12a" and "+12" do not, and a value past 64 bits fails with an error code.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool ParseInt(std::string_view text, int& value) {
  uint64_t wide = 0;
  // The cap of 100000 keeps the cast to int in range, and every date or clock field fits well
  // under it.
  if (!ParseNumber(text, wide) || wide > 100000) return false;
  value = static_cast<int>(wide);
  return true;
}

int MonthFromName(std::string_view name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() != 3) return 0;
  for (int i = 0; i < 12; ++i) {
    bool same = true;
    for (int c = 0; c < 3; ++c) {
      // OR with 0x20 lowercases ASCII letters, so "Jan", "JAN" and "jan" all give 1.
      char lower = static_cast<char>(name[c] | 0x20);
      if (lower != kMonths[i][c]) same = false;
    }
    if (same) return i + 1;
  }
  return 0;
}

bool IsLeap(int year) {
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValid(const CalendarTime& t) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years outside 1601..30827 are refused. Seconds stop at 59, so a leap second is invalid too.
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  int days = kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year) ? 1 : 0);
  return t.day <= days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
         t.second < 60;
}

CalendarTime ValidOrEpoch(const CalendarTime& t) {
  // A default CalendarTime is 1601-01-01 00:00:00, the value the header promises for dates that do
  // not exist.
  return IsValid(t) ? t : CalendarTime{};
}

bool ParseClock(std::string_view text, int& hour, int& minute) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  // Both sides must be whole numbers: "10:30" gives 10 and 30, while "10:30:15" fails because
  // "30:15" is not a number. Range checks are left to IsValid.
  return ParseInt(text.substr(0, colon), hour) && ParseInt(text.substr(colon + 1), minute);
}

void SetSize(FindData& entry, uint64_t size) {
  // Example: 5000000000 bytes give sizeHigh 1 and sizeLow 705032704.
  entry.sizeHigh = static_cast<uint32_t>(size >> 32);
  entry.sizeLow = static_cast<uint32_t>(size & 0xFFFFFFFFu);
}

bool IsDotName(std::string_view name) {
  return name == "." || name == "..";
}

// The year that puts month/day within the twelve months up to `reference` (a day of slack).
int YearUpTo(const CalendarTime& reference, int month, int day) {
  // Example with reference 2024-03-10: Mar 11 stays in 2024 thanks to the day of slack, while Mar
  // 12 and Dec 1 go to 2023.
  const bool later = month > reference.month || (month == reference.month && day > reference.day + 1);
  return later ? reference.year - 1 : reference.year;
}

// "modify=20240615120000" or with fractions of a second; false when it is not such a time.
bool ParseFactTime(std::string_view text, CalendarTime& time) {
  // Only the first 14 characters are read, so any fraction after them is ignored. Fields parsed
  // before a failing one stay in `time`, and ReadFact then resets the whole time.
  if (text.size() < 14) return false;
  return ParseInt(text.substr(0, 4), time.year) && ParseInt(text.substr(4, 2), time.month) &&
         ParseInt(text.substr(6, 2), time.day) && ParseInt(text.substr(8, 2), time.hour) &&
         ParseInt(text.substr(10, 2), time.minute) && ParseInt(text.substr(12, 2), time.second);
}

bool SameFactName(std::string_view fact, std::string_view wanted) {
  if (fact.size() != wanted.size()) return false;
  for (size_t i = 0; i < fact.size(); ++i) {
    // Only `fact` is lowercased, so `wanted` must be given in lowercase.
    if (static_cast<char>(fact[i] | 0x20) != wanted[i]) return false;
  }
  return true;
}

// "-rw-r--r--   1 owner group   123 Jan 02 10:30 name with  blanks"
std::optional<FindData> ParseUnixLine(std::string_view line, const CalendarTime& now) {
  // Nine tokens reach as far as the name in the full form. The name itself is cut from the raw
  // line, not taken from the tokens.
  auto tokens = Tokenize(line, 9);
  // Find "<size> <month> <day> <time-or-year>" after the permissions; owner or group may be missing.
  for (size_t m = 2; m + 2 < tokens.size(); ++m) {
    int month = MonthFromName(tokens[m].text);
    uint64_t size = 0;
    int day = 0;
    // The size must be the token just before the month. Starting at 2 leaves at least the
    // permissions and one more token before the size. In the example line above, "Jan" is token 5,
    // the size token 4, the day token 6 and the time token 7.
    if (month == 0 || !ParseNumber(tokens[m - 1].text, size) || !ParseInt(tokens[m + 1].text, day)) continue;
    const Token& when = tokens[m + 2];
    // Exactly one separator after the time or year is skipped; any further blanks stay part of the
    // name. When the time ends the line, nameStart passes the end and the line is not an entry.
    size_t nameStart = when.end + 1;
    if (nameStart > line.size()) return std::nullopt;
    std::string_view name = line.substr(nameStart);

    FindData entry;
    CalendarTime time;
    time.month = month;
    time.day = day;
    int hour = 0, minute = 0;
    if (ParseClock(when.text, hour, minute)) {
      time.hour = hour;
      time.minute = minute;
      // Without a year the date lies within the last twelve months.
      time.year = YearUpTo(now, month, day);
    } else if (!ParseInt(when.text, time.year)) {
      time.year = 0;  // not a date: ValidOrEpoch replaces it
    }
    entry.lastWrite = ValidOrEpoch(time);
    // Set only for a clock form whose guessed date survived validation. A Feb 29 placed in a year
    // without one becomes the epoch and is not marked.
    entry.yearless = when.text.find(':') != std::string_view::npos && entry.lastWrite == time;
    // The first character of the permissions gives the kind: 'd' makes a directory, 'l' a link
    // whose " -> target" is cut off, and anything else a normal file.
    char kind = line.empty() ? '-' : line[0];
    if (kind == 'l') {
      size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (name.empty() || IsDotName(name)) return std::nullopt;
    // 0x10 and 0x80 are the values of kAttributeDirectory and kAttributeNormal in InetCodes.h.
    entry.attributes = kind == 'd' ? 0x10u : 0x80u;
    entry.name = std::string(name);
    SetSize(entry, size);
    return entry;
  }
  return std::nullopt;
}

// "10:30AM", "10:30PM" or "22:30".
bool ParseDosClock(std::string_view clock, CalendarTime& time) {
  bool pm = false, am = false;
  // A suffix is only taken off when a character precedes it. "12:05AM" becomes 00:05 and "01:30PM"
  // becomes 13:30, while a clock without AM or PM is read as 24-hour.
  if (clock.size() > 2) {
    char a = static_cast<char>(clock[clock.size() - 2] | 0x20);
    char b = static_cast<char>(clock[clock.size() - 1] | 0x20);
    if (b == 'm' && (a == 'a' || a == 'p')) {
      pm = a == 'p';
      am = a == 'a';
      clock.remove_suffix(2);
    }
  }
  if (!ParseClock(clock, time.hour, time.minute)) return false;
  if (pm && time.hour < 12) time.hour += 12;
  if (am && time.hour == 12) time.hour = 0;
  return true;
}

// "01-02-24  10:30AM       <DIR>          name" or "01-02-2024  10:30PM  123 name"
std::optional<FindData> ParseDosLine(std::string_view line) {
  auto tokens = Tokenize(line, 3);
  if (tokens.size() < 3) return std::nullopt;
  std::string_view date = tokens[0].text;
  // The separator may be '-' or '/', but both places must use the same one, as in "01/02/24". The
  // month comes first.
  if (date.size() < 8 || (date[2] != '-' && date[2] != '/') || date[5] != date[2]) return std::nullopt;
  CalendarTime time;
  if (!ParseInt(date.substr(0, 2), time.month) || !ParseInt(date.substr(3, 2), time.day) ||
      !ParseInt(date.substr(6), time.year)) {
    return std::nullopt;
  }
  // Two-digit years pivot at 70: "24" becomes 2024 and "85" becomes 1985. Four-digit years are
  // kept as they are.
  if (date.size() == 8) time.year += time.year < 70 ? 2000 : 1900;
  if (!ParseDosClock(tokens[1].text, time)) return std::nullopt;

  FindData entry;
  std::string_view third = tokens[2].text;
  uint64_t size = 0;
  if (third == "<DIR>") {
    entry.attributes = 0x10u;
  } else if (ParseNumber(third, size)) {
    entry.attributes = 0x80u;
    SetSize(entry, size);
  } else {
    return std::nullopt;
  }
  // Only spaces after the size or <DIR> are skipped, so the name keeps its inner and trailing
  // blanks.
  size_t nameStart = tokens[2].end;
  while (nameStart < line.size() && line[nameStart] == ' ') ++nameStart;
  std::string_view name = line.substr(nameStart);
  if (name.empty() || IsDotName(name)) return std::nullopt;
  entry.name = std::string(name);
  entry.lastWrite = ValidOrEpoch(time);
  return entry;
}

// One fact of an MLSD line ("size=12"); the ones not used here are passed over.
void ReadFact(std::string_view fact, FindData& entry, std::string_view& type, CalendarTime& time) {
  // A fact without '=' is ignored, as is any fact other than type, size and modify.
  const size_t equals = fact.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = fact.substr(0, equals);
  const std::string_view value = fact.substr(equals + 1);
  uint64_t size = 0;
  if (SameFactName(key, "type")) {
    type = value;
  } else if (SameFactName(key, "size") && ParseNumber(value, size)) {
    SetSize(entry, size);
  } else if (SameFactName(key, "modify") && !ParseFactTime(value, time)) {
    // Year 0 is not valid, so ParseFactsLine's ValidOrEpoch turns this into 1601-01-01.
    time = CalendarTime{0, 0, 0, 0, 0, 0};
  }
}

// Every entry of a reply, one parsed line at a time (LF or CR LF line ends).
template <typename Parse>
std::vector<FindData> ParseLines(std::string_view text, Parse parse) {
  std::vector<FindData> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    // Each line is handed over without its LF, and the line parsers remove the CR before it. Text
    // after the last LF is parsed as a final line.
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    if (auto entry = parse(text.substr(pos, end - pos))) entries.push_back(std::move(*entry));
    pos = end + 1;
  }
  return entries;
}

}  // namespace

std::optional<FindData> ParseListLine(std::string_view line, const CalendarTime& now) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  // Lines such as "total 8" go to the Unix parser, which returns nothing when no month is found.
  if (line[0] >= '0' && line[0] <= '9') return ParseDosLine(line);
  return ParseUnixLine(line, now);
}

std::vector<FindData> ParseListing(std::string_view text, const CalendarTime& now) {
  return ParseLines(text, [&now](std::string_view line) { return ParseListLine(line, now); });
}

std::optional<FindData> ParseFactsLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // The name is everything after the first blank, so blanks inside it survive. The facts before it
  // are split on ';', and a trailing ';' simply ends the loop.
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank + 1 >= line.size()) return std::nullopt;
  const std::string_view name = line.substr(blank + 1);
  FindData entry;
  std::string_view type;
  // The time starts at year 0, so an entry with no modify fact ends up at 1601-01-01.
  CalendarTime time{0, 0, 0, 0, 0, 0};
  std::string_view facts = line.substr(0, blank);
  while (!facts.empty()) {
    const size_t end = std::min(facts.find(';'), facts.size());
    ReadFact(facts.substr(0, end), entry, type, time);
    facts.remove_prefix(std::min(end + 1, facts.size()));
  }
  // Facts lines never set yearless, so PlaceYearsAround leaves their dates alone.
  if (type.empty() || SameFactName(type, "cdir") || SameFactName(type, "pdir") || IsDotName(name))
    return std::nullopt;
  entry.attributes = SameFactName(type, "dir") ? 0x10u : 0x80u;
  entry.lastWrite = ValidOrEpoch(time);
  entry.name = std::string(name);
  return entry;
}

std::vector<FindData> ParseFacts(std::string_view text) {
  return ParseLines(text, [](std::string_view line) { return ParseFactsLine(line); });
}

void PlaceYearsAround(std::vector<FindData>& entries, std::string_view anchor) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const FindData& entry) { return entry.name == anchor; });
  if (anchor.empty() || found == entries.end()) return;
  // When several entries share the anchor's name, the first one gives the reference.
  const CalendarTime reference = found->lastWrite;
  for (FindData& entry : entries) {
    // Only yearless entries move. The anchor's own month and day give back the reference year, so
    // a yearless anchor keeps its date.
    if (!entry.yearless) continue;
    CalendarTime placed = entry.lastWrite;
    placed.year = YearUpTo(reference, placed.month, placed.day);
    // Feb 29 of a year that has none: the entry is kept, as ParseListLine keeps impossible dates.
    entry.lastWrite = ValidOrEpoch(placed);
  }
}

CalendarTime CurrentCalendarTime() {
  // gmtime gives UTC. tm_year counts from 1900 and tm_mon from 0, hence the offsets in the return.
  std::time_t seconds = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &seconds);
#else
  gmtime_r(&seconds, &parts);
#endif
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

}  // namespace inet
