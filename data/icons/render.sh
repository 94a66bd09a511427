#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its drawings. The PNGs are committed, so a
# build never needs this; run it after changing a drawing. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

render() { # size drawing
  mkdir -p "hicolor/$1x$1/apps"
  rsvg-convert --width "$1" --height "$1" --output "hicolor/$1x$1/apps/kestrawl.png" "$2"
}

# The small sizes have drawings of their own on whole pixels; the rest scale the main one.
for size in 16 22 24; do
  render "$size" "src/kestrawl-$size.svg"
done
for size in 32 48 64 128 256; do
  render "$size" hicolor/scalable/apps/kestrawl.svg
done
