/*
 * Turns a URL template and the sequence value texts into an address. The template takes
 * printf-like conversions ending in s or S, each with an optional "n:" argument index, "-" flag,
 * width and precision, where "*" uses up an argument; it also takes the placeholders {~1} and
 * {~2}. FindTemplateFault parses conversions the same way FormatURLTemplate does and reports the
 * first one it rejects. FormatURLTemplate fills in the arguments, ExpandURLTemplate chooses them
 * from the two checks and replaces the placeholders, and BuildURL makes the value texts first.
 * Every step refuses a result longer than kMaxAddressLength.
 */
#include "engine/url_template.hpp"

#include "support/text_routines.hpp"

#include <algorithm>

namespace kestrawl {
namespace {

// Digits are read with a ceiling just above every sensible bound, so that no count of digits
// can overflow and any over-long width still reads as too long.
constexpr size_t kNumberCeiling = kMaxAddressLength + 1;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t ReadNumber(const std::string &text, size_t &at) {
  size_t number = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    // The ceiling is applied at each digit, so number * 10 never overflows: a hundred nines read
    // as kMaxAddressLength + 1.
    number = std::min(number * 10 + static_cast<size_t>(text[at] - '0'), kNumberCeiling);
  }
  return number;
}

// A width or a precision: digits, or "*" (which uses up an argument and counts as 0).
struct Count {
  bool given = false;
  bool star = false;
  size_t value = 0;
};

Count ReadCount(const std::string &text, size_t &at) {
  Count count;
  if (at < text.size() && text[at] == '*') {
    count.given = count.star = true;
    ++at;
  } else if (at < text.size() && IsDigit(text[at])) {
    count.given = true;
    count.value = ReadNumber(text, at);
  }
  return count;
}

// How long the text becomes when every oldPart is replaced by newPart, as ReplaceText does it.
size_t ReplacedLength(const std::string &text, const std::string &oldPart,
                      const std::string &newPart) {
  size_t length = text.size();
  for (size_t at = text.find(oldPart); at != std::string::npos;
       at = text.find(oldPart, at + oldPart.size())) {
    // Matches are counted left to right without overlap: "a{~1}b{~1}", 10 characters, becomes 8
    // with "007".
    length = length - oldPart.size() + newPart.size();
  }
  return length;
}

} // namespace

std::optional<TemplateFault> FindTemplateFault(const std::string &webSite) {
  // A second sequence lets conversions take two arguments; otherwise they can take only one.
  const size_t sequences = SequencesInTemplate(webSite).seq2 ? 2 : 1;
  size_t next = 0;
  size_t at = 0;
  while (at < webSite.size()) {
    if (webSite[at] != '%') {
      ++at;
      continue;
    }
    const size_t start = at++;
    if (at < webSite.size() && webSite[at] == '%') {
      ++at;
      continue;
    }
    const size_t digitsAt = at;
    const size_t number = ReadNumber(webSite, at);
    std::optional<size_t> index;
    // Digits followed by ":" are an argument index. Otherwise the scan returns to them so they are
    // read as the width: "%2:5s" has index 2 and width 5, while "%5s" has width 5 only.
    if (at > digitsAt && at < webSite.size() && webSite[at] == ':') {
      index = number;
      ++at;
    } else {
      at = digitsAt;
    }
    if (at < webSite.size() && webSite[at] == '-') ++at;
    const Count width = ReadCount(webSite, at);
    Count precision;
    if (at < webSite.size() && webSite[at] == '.') {
      ++at;
      precision = ReadCount(webSite, at);
    }
    const auto fault = [&](const std::string &problem) {
      const size_t end = std::min(at + 1, webSite.size());
      // The column and snippet run from the % to the offending character: in "img%d.jpg" the fault
      // is "%d" at column 4.
      return TemplateFault{start + 1, webSite.substr(start, end - start), problem};
    };
    if (at >= webSite.size()) return fault("ends before its letter");
    const char letter = webSite[at];
    if (letter != 's' && letter != 'S') return fault("is not %s");
    ++at;
    if (index) next = *index;
    next += (width.star ? 1 : 0) + (precision.star ? 1 : 0);
    // Stars take their arguments before the conversion takes its own, so with one sequence "%*s"
    // needs index 1 and fails.
    if (next >= sequences) return fault("has no sequence left to take");
    ++next;
  }
  return std::nullopt;
}

std::optional<std::string> FormatURLTemplate(const std::string &webSite,
                                             const std::vector<std::string> &arguments) {
  std::string address;
  size_t next = 0; // the argument the next conversion takes
  size_t at = 0;
  while (at < webSite.size()) {
    if (webSite[at] != '%') {
      address.push_back(webSite[at++]);
      continue;
    }
    ++at;
    if (at < webSite.size() && webSite[at] == '%') {
      address.push_back('%');
      ++at;
      continue;
    }

    std::optional<size_t> index;
    const size_t digitsAt = at;
    const size_t number = ReadNumber(webSite, at);
    if (at > digitsAt && at < webSite.size() && webSite[at] == ':') {
      index = number;
      ++at;
    } else {
      at = digitsAt; // those digits were the width
    }
    const bool leftAligned = at < webSite.size() && webSite[at] == '-';
    if (leftAligned) ++at;
    const Count width = ReadCount(webSite, at);
    Count precision;
    if (at < webSite.size() && webSite[at] == '.') {
      ++at;
      precision = ReadCount(webSite, at);
      // "%.2s" with "0042" writes "00", and "%.s" writes none of its argument.
      precision.given = true; // "." alone is a precision of 0
    }
    // A trailing "%" or "%-5" is left out and the address built so far is kept, whereas
    // FindTemplateFault reports it.
    if (at >= webSite.size()) break; // an unfinished conversion is dropped
    const char letter = webSite[at++];
    if (letter != 's' && letter != 'S') return std::nullopt;

    if (index) next = *index;
    // A starred width or precision uses up an argument without reading it, so its value stays 0.
    for (const bool star : {width.star, precision.star}) {
      if (!star) continue;
      if (next >= arguments.size()) return std::nullopt;
      ++next;
    }
    if (next >= arguments.size()) return std::nullopt;
    const std::string &argument = arguments[next++];

    const size_t shown =
        precision.given ? std::min(argument.size(), precision.value) : argument.size();
    const size_t padding = width.value > shown ? width.value - shown : 0;
    // This is checked before anything is appended, so a huge width never builds padding past the
    // limit.
    if (address.size() + shown + padding > kMaxAddressLength) return std::nullopt;
    if (!leftAligned) address.append(padding, ' ');
    address.append(argument, 0, shown);
    if (leftAligned) address.append(padding, ' ');
  }
  // Literal characters are appended unchecked, so the whole address is measured once more.
  if (address.size() > kMaxAddressLength) return std::nullopt;
  return address;
}

std::string ExpandURLTemplate(const std::string &webSite, bool chk1, bool chk2,
                              const std::string &t1, const std::string &t2) {
  std::optional<std::string> address;
  // The second check wins and passes both texts; with neither check, the result is empty.
  if (chk2) {
    address = FormatURLTemplate(webSite, {t1, t2});
  } else if (chk1) {
    address = FormatURLTemplate(webSite, {t1});
  }
  if (!address) return {};
  // Each replacement is measured before it is made, and the {~2} one is measured on the text after
  // {~1} has been replaced.
  if (ReplacedLength(*address, "{~1}", t1) > kMaxAddressLength) return {};
  *address = ReplaceText(*address, "{~1}", t1, true);
  if (ReplacedLength(*address, "{~2}", t2) > kMaxAddressLength) return {};
  return ReplaceText(*address, "{~2}", t2, true);
}

TemplateSequences SequencesInTemplate(const std::string &webSite) {
  // Either form of insertion marks a sequence; the second sequence needs at least two insertions
  // or a {~2}.
  const int32_t insertions = CountText("%s", webSite);
  return {insertions >= 1 || ContainsText("{~1}", webSite),
          insertions >= 2 || ContainsText("{~2}", webSite)};
}

std::string BuildURL(const TemplateSettings &settings, int32_t value1, int32_t value2) {
  // A value text longer than any address can never stand in one, so a wider one is not made.
  constexpr auto kWidest = static_cast<int32_t>(kMaxAddressLength + 1);
  // Caps the padding requested: a digit count of 1,000,000 pads only to kMaxAddressLength + 1,
  // which the later length checks still reject.
  const std::string t1 =
      SequenceValueToText(value1, std::min(settings.digitCount1, kWidest), settings.alphabet);
  const std::string t2 =
      SequenceValueToText(value2, std::min(settings.digitCount2, kWidest), settings.alphabet);
  return ExpandURLTemplate(settings.webSite, settings.chk1, settings.chk2, t1, t2);
}

std::string GetListURL(const std::string &lineText) {
  // List lines are used as addresses after trimming, with no template expansion.
  return TrimText(lineText);
}

} // namespace kestrawl
