// APIClipboard: blocks of bytes in a clipboard format put on and read from the clipboard,
// and the clipboard's plain text read and written, with every failure as EclipboardError.
#pragma once

#include "platform/clipboard.hpp"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace kestrawl {

// A clipboard call that failed. The message has three lines joined by CR LF: the routine's
// words after "APIClipboard: ", the system's last error code as it stood when the error was
// made, and the system's text for that code.
class EclipboardError : public std::runtime_error {
public:
  explicit EclipboardError(const std::string &routineMessage);
};

// Hands a copy of count bytes (a negative count counts as 0) to the clipboard, which the
// caller has opened. A block the clipboard does not take is released before the error.
void WriteClipboardBlock(ClipboardFormat format, const void *data, int32_t count);

// Opens the clipboard, empties it when asked, writes the block and closes the clipboard,
// also when the writing failed.
void WriteClipboard(ClipboardFormat format, const void *data, int32_t count, bool emptyFirst);

// Replaces the clipboard's whole content by the text and its terminating zero byte. An empty
// text does nothing at all: it leaves the clipboard as it was and does not open it.
void WriteClipboardText(const std::string &text);

// Writes the open clipboard's block of that format, its whole size, into the stream at the
// stream's position; nothing when the clipboard has none.
void ReadClipboardBlock(ClipboardFormat format, std::ostream *stream);

// Opens the clipboard, reads as ReadClipboardBlock does and closes the clipboard, also when
// the reading failed.
void ReadClipboard(ClipboardFormat format, std::ostream *stream);

// The clipboard's text up to its first zero byte; empty when the clipboard offers no text,
// in which case it is not opened. Never changes the clipboard.
std::string ReadClipboardText();

} // namespace kestrawl
