// The application-wide cursor, as one value that can be read and set.
#pragma once

namespace kestrawl {

enum TCursor { crDefault = 0, crHourGlass = -11 };

TCursor ScreenCursor();
void SetScreenCursor(TCursor cursor);

} // namespace kestrawl
