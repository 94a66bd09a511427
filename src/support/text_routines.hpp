// Small text routines: cutting, searching, replacing and trimming texts of UTF-8 bytes.
// Each one returns a new text and changes none of its arguments.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrawl {

// A set of byte values; membership is its only use.
using CharSet = std::bitset<256>;

// The set that holds exactly the bytes of members.
CharSet MakeCharSet(std::string_view members);

// A blank is any byte from 0 to 32: the control characters and the space.
bool IsBlank(char c);

// The text without its first count bytes: a count of 0 or below leaves the text as it is,
// a count at or above its length gives the empty text.
std::string DropLeft(const std::string &text, int32_t count);

// The first count bytes: a count of 0 gives the empty text; a count below 0, or at or above
// the length, gives the whole text.
std::string KeepLeft(const std::string &text, int32_t count);

// Every occurrence of oldPart replaced by newPart, scanning from the start; the inserted text
// is never searched again, and an empty oldPart leaves the text as it is. Without
// caseSensitive, characters are compared after upper-casing them through the current C
// locale (so with a UTF-8 locale accented letters fold too); the copied pieces keep their case.
std::string ReplaceText(const std::string &text, const std::string &oldPart,
                        const std::string &newPart, bool caseSensitive);

// The text before (TextBefore) or after (TextAfter) the first occurrence of part, found with
// ASCII letters folded. When part does not occur (an empty part never does): the empty text
// if emptyIfMissing, else the whole text.
std::string TextBefore(const std::string &text, const std::string &part, bool emptyIfMissing);
std::string TextAfter(const std::string &text, const std::string &part, bool emptyIfMissing);

// The text, or defaultText when the text is empty.
std::string DefaultIfEmpty(const std::string &text, const std::string &defaultText);

// True when part occurs in text with ASCII letters folded; an empty part is found nowhere.
bool ContainsText(const std::string &part, const std::string &text);

// How often part occurs in text with ASCII letters folded, overlapping occurrences included
// ('aa' occurs three times in 'aaaa'); 0 for an empty part or text.
int32_t CountText(const std::string &part, const std::string &text);

// Removes bytes of the set from the start (fromLeft) and then from the end (fromRight), one
// at a time, until a byte outside the set is met; bytes inside the text stay.
std::string TrimCharSet(const std::string &text, const CharSet &set, bool fromLeft, bool fromRight);
std::string TrimCharSetRight(const std::string &text, const CharSet &set);
std::string TrimCharSetBoth(const std::string &text, const CharSet &set);

// The text without blanks at either end.
std::string TrimText(const std::string &text);

// Byte position of the first occurrence of part in text at or after from, ASCII letters
// folded; npos when there is none or part is empty.
size_t FindText(std::string_view text, std::string_view part, size_t from = 0);

} // namespace kestrawl
