// The address template: its expansion into the address of one item, and the reading of one
// line of the URL list.
//
// Template syntax: "%s" (or "%S") takes the value text of sequence 1 at its first use and of
// sequence 2 at its second; "%%" is one "%"; the markers "{~1}" and "{~2}" repeat the value
// texts wherever they stand. The full conversion form is
//   "%" [index ":"] ["-"] [width] ["." precision] ("s" | "S")
// where index selects an argument counted from 0 (the conversions after it go on with the
// next), width pads with blanks in front (behind with "-"), precision cuts the text, and a
// width or precision of "*" uses up the next argument and counts as 0.
#pragma once

#include "engine/sequence_text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl {

// The longest address a template may produce. Anything longer is a formatting failure, so a
// conversion such as '%2000000000s' cannot exhaust memory.
inline constexpr size_t kMaxAddressLength = 64 * 1024;

// The template formatted with the arguments, or nothing when formatting fails: a conversion
// letter other than "s"/"S" ('%20' followed by 'f' is one), a conversion with no argument
// left, or a result longer than kMaxAddressLength. A template that ends inside a conversion
// ('img%' or 'img%5') stops there: the unfinished conversion is dropped, which is no failure.
// Arguments left over are ignored.
std::optional<std::string> FormatURLTemplate(const std::string &webSite,
                                             const std::vector<std::string> &arguments);

// The address of one item from the template, the check states of the two sequences and
// their value texts t1 and t2: with chk2 the template formatted with (t1, t2), else with chk1
// formatted with (t1), else the empty text; then every "{~1}" is replaced by t1 and every
// "{~2}" by t2, exactly as written. A formatting failure, or an address that the markers
// would make longer than kMaxAddressLength, gives the empty text.
std::string ExpandURLTemplate(const std::string &webSite, bool chk1, bool chk2,
                              const std::string &t1, const std::string &t2);

// The sequences a template puts to use, which the window's check boxes chk1 and chk2 follow:
// sequence 1 when the template holds "%s" (either letter case) at least once or holds "{~1}",
// sequence 2 when it holds "%s" at least twice or holds "{~2}".
struct TemplateSequences {
  bool seq1 = false;
  bool seq2 = false;
};
TemplateSequences SequencesInTemplate(const std::string &webSite);

// The first thing in a template that no item can expand: a conversion whose letter is not
// "s" or "S" ('%20' in a percent-encoded address), a conversion left unfinished at the end,
// or a conversion with no sequence left to take (a third "%s"). position counts the
// characters from 1 and stands on the conversion's "%"; text is the conversion as written.
struct TemplateFault {
  size_t position = 0;
  std::string text;
  std::string problem;
};
std::optional<TemplateFault> FindTemplateFault(const std::string &webSite);

// What the address of an item depends on, as the main window reads it at the start of the
// item: edtWebSite, chk1, chk2, the index of cmbAlphas, spn1DigitCount, spn2DigitCount.
struct TemplateSettings {
  std::string webSite;
  bool chk1 = false;
  bool chk2 = false;
  AlphaType alphabet = atNumbers;
  int32_t digitCount1 = 1;
  int32_t digitCount2 = 1;
};

// The address for the values of one item (value2 is 0 in a one-sequence walk): both value
// texts by SequenceValueToText, then ExpandURLTemplate. Never fails; a failure gives the
// empty text.
std::string BuildURL(const TemplateSettings &settings, int32_t value1, int32_t value2);

// The address on one line of the URL list: the line without the characters of code 0 to 32
// at either end. An empty result means the line is skipped.
std::string GetListURL(const std::string &lineText);

} // namespace kestrawl
