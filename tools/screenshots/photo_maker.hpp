// Made-up photographs for the gallery the run scene downloads: a harbour at a time of day,
// different for every day and number, so the preview shows a real picture.
#pragma once

#include <string>

namespace kestrawl::screenshots {

// JPEG bytes of the photograph of one day and number. Needs the QGuiApplication (fonts).
std::string MakePhoto(int day, int photo);

} // namespace kestrawl::screenshots
