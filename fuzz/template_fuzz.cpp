// The address template: FormatURLTemplate, ExpandURLTemplate and BuildURL.
//
// Raw inputs check what holds for every template: no address beyond kMaxAddressLength, an
// argument left over never changes the result, escaping every "%" as "%%" gives the text back,
// the markers are replaced once each (a reference replacement written here), and the expansion
// is empty exactly when formatting fails (or the address would be too long, or is empty).
// Generated inputs build a template from known pieces (text, "%%", conversions with index,
// "-", width, precision and "*", a wrong letter, an unfinished conversion at the end) and check
// the exact result against what those pieces must give.

#include "engine/url_template.hpp"
#include "fuzz_support.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestrawl::kMaxAddressLength;
using kestrawl::fuzz::Shown;

std::string ShownResult(const std::optional<std::string> &text) {
  return text ? Shown(*text) : "(failure)";
}

std::string ShownArguments(const std::vector<std::string> &arguments) {
  std::string shown = "arguments";
  for (const std::string &a : arguments) shown += " " + Shown(a);
  return shown;
}

std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to) {
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, copied)) {
    result += text.substr(copied, at - copied) + to;
    copied = at + from.size();
  }
  return result + text.substr(copied);
}

// What the expansion must give for a formatted address: the markers replaced in order, and
// nothing at all once a step would pass the length bound.
std::string ExpectedExpansion(const std::optional<std::string> &formatted, const std::string &t1,
                              const std::string &t2) {
  if (!formatted) return {};
  const std::string first = ReplaceAll(*formatted, "{~1}", t1);
  if (first.size() > kMaxAddressLength) return {};
  const std::string second = ReplaceAll(first, "{~2}", t2);
  return second.size() > kMaxAddressLength ? std::string() : second;
}

void CheckTemplate(const std::string &webSite, const std::string &t1, const std::string &t2,
                   bool chk1, bool chk2) {
  const std::optional<std::string> one = kestrawl::FormatURLTemplate(webSite, {t1});
  const std::optional<std::string> two = kestrawl::FormatURLTemplate(webSite, {t1, t2});
  const std::string what = "template " + Shown(webSite) + ", t1 " + Shown(t1) + ", t2 " + Shown(t2);

  for (const auto *formatted : {&one, &two}) {
    FUZZ_CHECK(!*formatted || (*formatted)->size() <= kMaxAddressLength, what);
  }
  // With enough arguments for one, the second is never used.
  FUZZ_CHECK(!one || one == two,
             what + ": one argument gives " + ShownResult(one) + ", two give " + ShownResult(two));
  if (webSite.find('%') == std::string::npos && webSite.size() <= kMaxAddressLength) {
    FUZZ_CHECK(one == webSite && two == webSite, what + ": a template without % changed");
  }
  const std::string escaped = ReplaceAll(webSite, "%", "%%");
  if (escaped.size() <= kMaxAddressLength) {
    FUZZ_CHECK(kestrawl::FormatURLTemplate(escaped, {}) == webSite,
               what + ": the escaped template does not give the text back");
  }

  const std::string expanded = kestrawl::ExpandURLTemplate(webSite, chk1, chk2, t1, t2);
  const std::optional<std::string> &formatted = chk2 ? two : one;
  const std::string expected = chk1 || chk2 ? ExpectedExpansion(formatted, t1, t2) : "";
  FUZZ_CHECK(expanded == expected, what + ", chk1 " + std::to_string(chk1) + ", chk2 " +
                                       std::to_string(chk2) + ": " + Shown(expanded) +
                                       ", expected " + Shown(expected));
}

// Builds a template from pieces and works out its expected result beside it.
struct GeneratedTemplate {
  std::string webSite;
  std::optional<std::string> expected = std::string();
};

GeneratedTemplate Generate(FuzzedDataProvider &input, const std::vector<std::string> &arguments) {
  GeneratedTemplate g;
  size_t next = 0;
  bool failed = false;
  const auto fail = [&] { failed = true; };
  const auto emit = [&](const std::string &text) {
    if (!failed) *g.expected += text;
  };
  // Decimal digits with optional leading zeros; big values now and then, to reach the bound.
  const auto number = [&](uint64_t &value) {
    value = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint64_t>(0, 12)
                                : input.ConsumeIntegralInRange<uint64_t>(0, 100000);
    return std::string(input.ConsumeIntegralInRange(0, 2), '0') + std::to_string(value);
  };
  // A width or precision: nothing, digits, or "*".
  struct Count {
    bool given = false, star = false;
    uint64_t value = 0;
  };
  const auto count = [&](std::string &text) {
    Count c;
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 1:
      c.given = true;
      text += number(c.value);
      break;
    case 2:
      c.given = c.star = true;
      text += '*';
      break;
    default:
      break;
    }
    return c;
  };

  const int pieces = input.ConsumeIntegralInRange(0, 12);
  for (int piece = 0; piece < pieces && input.remaining_bytes() > 0; ++piece) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: { // plain text, no "%"
      std::string text = input.ConsumeRandomLengthString(12);
      text.erase(std::remove(text.begin(), text.end(), '%'), text.end());
      g.webSite += text;
      emit(text);
      break;
    }
    case 1:
      g.webSite += "%%";
      emit("%");
      break;
    default: { // a conversion, perhaps unfinished when it is the last piece
      std::string text = "%";
      std::optional<uint64_t> index;
      if (input.ConsumeBool()) {
        uint64_t value = 0;
        text += number(value) + ":";
        index = value;
      }
      const bool left = input.ConsumeBool();
      if (left) text += '-';
      const Count width = count(text);
      Count precision;
      if (input.ConsumeBool()) {
        text += '.';
        precision = count(text);
        precision.given = true;
      }
      const bool last = piece + 1 == pieces || input.remaining_bytes() == 0;
      if (last && input.ConsumeBool()) { // the template ends inside the conversion
        g.webSite += text;
        break;
      }
      // A letter that cannot be read as part of the conversion itself.
      static constexpr char letters[] = "sSsSsSdFxuc{~/";
      const char letter = letters[input.ConsumeIntegralInRange<size_t>(0, sizeof letters - 2)];
      g.webSite += text + letter;
      if (letter != 's' && letter != 'S') {
        fail();
        break;
      }
      if (index) next = static_cast<size_t>(std::min<uint64_t>(*index, SIZE_MAX / 2));
      for (const bool star : {width.star, precision.star}) {
        if (!star) continue;
        if (next >= arguments.size()) fail();
        ++next;
      }
      if (next >= arguments.size()) {
        fail();
        break;
      }
      const std::string &argument = arguments[next++];
      const uint64_t shown =
          precision.given ? std::min<uint64_t>(argument.size(), precision.value) : argument.size();
      const uint64_t padding = width.value > shown ? width.value - shown : 0;
      if (failed) break;
      if (g.expected->size() + shown + padding > kMaxAddressLength) {
        fail();
        break;
      }
      const std::string blanks(padding, ' ');
      emit(left ? argument.substr(0, shown) + blanks : blanks + argument.substr(0, shown));
      break;
    }
    }
  }
  if (failed || g.expected->size() > kMaxAddressLength) g.expected.reset();
  return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool chk1 = input.ConsumeBool();
  const bool chk2 = input.ConsumeBool();
  const std::string t1 = input.ConsumeRandomLengthString(40);
  const std::string t2 = input.ConsumeRandomLengthString(40);

  switch (input.ConsumeIntegralInRange(0, 2)) {
  case 0: { // a raw template
    CheckTemplate(input.ConsumeRemainingBytesAsString(), t1, t2, chk1, chk2);
    break;
  }
  case 1: { // a generated template with a known result
    std::vector<std::string> arguments;
    const size_t argumentCount = input.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < argumentCount; ++i) arguments.push_back(i == 0 ? t1 : i == 1 ? t2 : "#");
    const GeneratedTemplate g = Generate(input, arguments);
    const std::optional<std::string> formatted = kestrawl::FormatURLTemplate(g.webSite, arguments);
    FUZZ_CHECK(formatted == g.expected,
               "template " + Shown(g.webSite) + ", " + ShownArguments(arguments) + ": " +
                   ShownResult(formatted) + ", expected " + ShownResult(g.expected));
    CheckTemplate(g.webSite, t1, t2, chk1, chk2);
    break;
  }
  default: { // BuildURL with any values, widths and alphabet
    kestrawl::TemplateSettings settings;
    settings.chk1 = chk1;
    settings.chk2 = chk2;
    settings.alphabet = input.ConsumeIntegralInRange<int32_t>(-1, 5);
    settings.digitCount1 = input.ConsumeIntegral<int32_t>();
    settings.digitCount2 = input.ConsumeIntegral<int32_t>();
    const auto value1 = input.ConsumeIntegral<int32_t>();
    const auto value2 = input.ConsumeIntegral<int32_t>();
    settings.webSite = input.ConsumeRemainingBytesAsString();
    const std::string address = kestrawl::BuildURL(settings, value1, value2);
    const std::string what = "template " + Shown(settings.webSite) + ", widths " +
                             std::to_string(settings.digitCount1) + "/" +
                             std::to_string(settings.digitCount2);
    FUZZ_CHECK(address.size() <= kMaxAddressLength, what);
    // Within the widths a user can set, the value texts stand in the address unchanged.
    if (std::max(settings.digitCount1, settings.digitCount2) <= 30) {
      const std::string expected = kestrawl::ExpandURLTemplate(
          settings.webSite, chk1, chk2,
          kestrawl::SequenceValueToText(value1, settings.digitCount1, settings.alphabet),
          kestrawl::SequenceValueToText(value2, settings.digitCount2, settings.alphabet));
      FUZZ_CHECK(address == expected, what + ": " + Shown(address));
    }
    break;
  }
  }
  return 0;
}
