#include "profile/limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/text.h"

namespace {

constexpr char RangeForms[] = "10, 10:, ~:10, 10:20 or @10:20";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An integer or a decimal with a ".", an optional sign before it; no
// exponent, no ",", no blank: what a person writes as a limit.
bool ReadLimitNumber(const std::string& text, double& number) {
  size_t at = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  size_t digits = 0;
  size_t points = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // from_chars takes no "+" and reads no locale.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto result = std::from_chars(first, text.data() + text.size(), number);
  return result.ec == std::errc() && std::isfinite(number);
}

// A bound as hosts take it: "~" and an absent one as they stand.
std::string PlainBound(const std::string& bound) {
  return bound.empty() || bound == "~" ? bound : PlainDecimalText(bound);
}

// A range's bounds on the number line: an absent low one lies below every
// number, an absent high one above.
struct Span {
  bool HasLow = false;
  std::string Low;
  bool HasHigh = false;
  std::string High;
};

Span SpanOf(const LimitRange& range) {
  Span span;
  RangeBounds(range.Text, span.Low, span.High);
  span.HasLow = range.HasLow;
  span.HasHigh = range.HasHigh;
  return span;
}

// Every number of inner lies in outer (both closed).
bool SpanHolds(const Span& outer, const Span& inner) {
  bool low = !outer.HasLow || (inner.HasLow && CompareDecimalTexts(outer.Low, inner.Low) <= 0);
  bool high = !outer.HasHigh || (inner.HasHigh && CompareDecimalTexts(outer.High, inner.High) >= 0);
  return low && high;
}

// No number lies in both.
bool SpansApart(const Span& a, const Span& b) {
  return (a.HasHigh && b.HasLow && CompareDecimalTexts(a.High, b.Low) < 0) ||
         (a.HasLow && b.HasHigh && CompareDecimalTexts(a.Low, b.High) > 0);
}

// Every value crit= lets pass, warn= lets pass too: warn= never shows.
// A plain range passes the numbers inside it, an "@" range those outside.
bool WarningNeverShows(const LimitRange& warn, const LimitRange& crit) {
  Span w = SpanOf(warn);
  Span c = SpanOf(crit);
  if (!warn.AlarmInside && !crit.AlarmInside) return SpanHolds(w, c);
  if (!crit.AlarmInside) return SpansApart(c, w);
  if (warn.AlarmInside) return SpanHolds(c, w);
  // crit= passes what lies below its span and what lies above: warn= must
  // pass both, reaching past the span's bounds on that side without end.
  bool below = !c.HasLow || (!w.HasLow && (!w.HasHigh || CompareDecimalTexts(c.Low, w.High) <= 0));
  bool above = !c.HasHigh || (!w.HasHigh && (!w.HasLow || CompareDecimalTexts(w.Low, c.High) <= 0));
  return below && above;
}

}  // namespace

void RangeBounds(const std::string& text, std::string& low, std::string& high) {
  std::string body = StartsWith(text, "@") ? text.substr(1) : text;
  size_t colon = body.find(':');
  low = colon == std::string::npos ? "0" : body.substr(0, colon);
  high = colon == std::string::npos ? body : body.substr(colon + 1);
}

std::string ParseLimitRange(const std::string& text, LimitRange& parsed) {
  // Only a sound range is handed out: a refused one judges nothing.
  parsed = LimitRange();
  LimitRange range;
  range.Text = text;
  std::string unknown = text + " is no range (write " + RangeForms + ")";
  range.AlarmInside = StartsWith(text, "@");
  std::string body = range.AlarmInside ? text.substr(1) : text;
  if (body.empty() || body.find(':') != body.rfind(':')) return unknown;
  std::string low;
  std::string high;
  RangeBounds(text, low, high);
  if (low != "~" && (low.empty() || !ReadLimitNumber(low, range.Low))) return unknown;
  range.HasLow = low != "~" && !low.empty();
  if (!high.empty() && !ReadLimitNumber(high, range.High)) return unknown;
  range.HasHigh = !high.empty();
  if (range.HasLow && range.HasHigh && CompareDecimalTexts(low, high) > 0) {
    return text + " is no range: its start " + low + " lies above its end " + high;
  }
  parsed = range;
  return "";
}

std::string ParseLimitWords(const std::string& words, ChannelLimits& limits) {
  limits = ChannelLimits();
  size_t at = 0;
  while (at < words.size()) {
    if (IsBlank(words[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < words.size() && !IsBlank(words[end])) ++end;
    std::string limit = words.substr(at, end - at);
    at = end;
    bool warn = StartsWith(limit, "warn=");
    bool crit = StartsWith(limit, "crit=");
    if (!warn && !crit) {
      limits = ChannelLimits();
      return limit + " is no limit: write warn=RANGE or crit=RANGE, RANGE as " + RangeForms;
    }
    LimitRange& range = warn ? limits.Warn : limits.Crit;
    std::string key = warn ? "warn=" : "crit=";
    std::string reason =
        range.Text.empty() ? ParseLimitRange(limit.substr(key.size()), range) : " stands twice";
    if (!reason.empty()) {
      // Limits refused judge nothing, not half of what was written.
      limits = ChannelLimits();
      return key + reason;
    }
  }
  return "";
}

bool HasLimits(const ChannelLimits& limits) {
  return !limits.Warn.Text.empty() || !limits.Crit.Text.empty();
}

std::string CounterTypeWord(const std::string& counterLine, size_t& after) {
  std::string text = counterLine + " ";
  // ";Bcd" decides wherever it stands, as it always has.
  for (const char* typeWord : {";Bcd ", ";Int "}) {
    size_t at = text.find(typeWord);
    if (at != std::string::npos) {
      after = at + 4;
      return std::string(typeWord + 1, 3);
    }
  }
  after = counterLine.size();
  return "";
}

std::string ParseCounterLimits(const std::string& counterLine, ChannelLimits& limits) {
  limits = ChannelLimits();
  size_t after = 0;
  if (CounterTypeWord(counterLine, after).empty()) return "";
  std::string words = counterLine.substr(std::min(after, counterLine.size()));
  if (words.find('=') == std::string::npos) return "";
  return ParseLimitWords(words, limits);
}

bool BreaksRange(const LimitRange& range, const std::string& value) {
  if (range.Text.empty()) return false;
  std::string low;
  std::string high;
  RangeBounds(range.Text, low, high);
  bool inside = (!range.HasLow || CompareDecimalTexts(value, low) >= 0) &&
                (!range.HasHigh || CompareDecimalTexts(value, high) <= 0);
  return range.AlarmInside ? inside : !inside;
}

int JudgedLevel(const ChannelLimits& limits, const std::string& value) {
  if (BreaksRange(limits.Crit, value)) return LevelCritical;
  if (BreaksRange(limits.Warn, value)) return LevelWarning;
  return LevelOk;
}

std::string BrokenRangeText(const ChannelLimits& limits, const std::string& value) {
  if (BreaksRange(limits.Crit, value)) return "crit " + limits.Crit.Text;
  if (BreaksRange(limits.Warn, value)) return "warn " + limits.Warn.Text;
  return "";
}

std::string BreachText(const LimitRange& range, const std::string& value) {
  if (!BreaksRange(range, value)) return "within";
  std::string low;
  std::string high;
  RangeBounds(range.Text, low, high);
  if (range.AlarmInside) return "inside " + range.Text.substr(1);
  return range.HasHigh && CompareDecimalTexts(value, high) > 0 ? "above " + high : "below " + low;
}

std::string PlainRangeText(const LimitRange& range) {
  if (range.Text.empty()) return "";
  std::string body = range.AlarmInside ? range.Text.substr(1) : range.Text;
  size_t colon = body.find(':');
  std::string plain = colon == std::string::npos ? PlainBound(body)
                                                 : PlainBound(body.substr(0, colon)) + ":" +
                                                       PlainBound(body.substr(colon + 1));
  return (range.AlarmInside ? "@" : "") + plain;
}

std::string UnwarnedAlarmText(const ChannelLimits& limits) {
  const LimitRange& warn = limits.Warn;
  const LimitRange& crit = limits.Crit;
  if (warn.Text.empty() || crit.Text.empty()) return "";
  if (!warn.AlarmInside && !crit.AlarmInside) {
    Span w = SpanOf(warn);
    Span c = SpanOf(crit);
    std::vector<std::string> sides;
    std::vector<std::string> reasons;
    if (w.HasHigh && c.HasHigh && CompareDecimalTexts(w.High, c.High) >= 0) {
      sides.push_back("above " + c.High);
      reasons.push_back("warn's upper bound " + w.High + " is not below crit's " + c.High);
    }
    if (w.HasLow && c.HasLow && CompareDecimalTexts(w.Low, c.Low) <= 0) {
      sides.push_back("below " + c.Low);
      reasons.push_back("warn's lower bound " + w.Low + " is not above crit's " + c.Low);
    }
    const std::string unwarned = " is CRITICAL with no WARNING before it";
    if (sides.size() == 1) return "a value " + sides[0] + unwarned + " (" + reasons[0] + ")";
    if (sides.size() == 2) {
      return "a value " + sides[0] + " (" + reasons[0] + ") or " + sides[1] + " (" + reasons[1] +
             ")" + unwarned;
    }
  }
  if (WarningNeverShows(warn, crit)) {
    return "warn=" + warn.Text + " never shows: every value it warns of breaks crit=" + crit.Text +
           " too, which is CRITICAL";
  }
  return "";
}
