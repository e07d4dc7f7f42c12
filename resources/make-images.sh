#!/usr/bin/env bash
# Draws the window's images with ImageMagick: the play, stop and open symbols, the tarnwick logo
# (a 128x128 PNG wrapped in an .icns icon file) and the desktop icon installed with the program
# in the hicolor sizes (packaging/icons/).
# The results are committed; run this again only to change them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
# No timestamps or other metadata, so the same drawing always gives the same bytes.
png_opts=(-depth 8 -strip -define png:exclude-chunks=date,time -define png:color-type=6)

"$convert" -size 64x64 xc:none -fill '#2e9d4f' -stroke '#1d6b34' -strokewidth 3 \
  -draw 'polygon 18,10 54,32 18,54' "${png_opts[@]}" icons/play.png

"$convert" -size 64x64 xc:none -fill '#c62828' -stroke '#8e1c1c' -strokewidth 3 \
  -draw 'roundrectangle 14,14 50,50 5,5' "${png_opts[@]}" icons/stop.png

"$convert" -size 64x64 xc:none -stroke '#9a6512' -strokewidth 3 \
  -fill '#d99a2b' -draw 'roundrectangle 6,14 28,24 3,3' \
  -fill '#f0b548' -draw 'roundrectangle 6,20 58,52 3,3' "${png_opts[@]}" icons/open.png

# Loop: a ring of two arcs, each ending in an arrowhead, round the way a loop goes.
"$convert" -size 64x64 xc:none -fill none -stroke '#2b6cb0' -strokewidth 6 \
  -draw "path 'M 11,30 A 21,20 0 0,1 47,17'" -draw "path 'M 53,34 A 21,20 0 0,1 17,47'" \
  -stroke '#1f4f82' -strokewidth 1 -fill '#2b6cb0' \
  -draw 'polygon 44,6 58,22 38,25' -draw 'polygon 20,58 6,42 26,39' "${png_opts[@]}" icons/loop.png

# The logo: a recurrence curve of points running from red (rare) to cyan (frequent) on black,
# the picture the program itself draws. logo SIZE FILE draws it SIZE pixels square, afresh at
# each size rather than scaled, so that small sizes stay sharp.
logo() {
  local size="$1" out="$2" draw edge
  draw=$(python3 - "$size" <<'PY'
import math, sys
s = int(sys.argv[1]) / 128
cmds = []
n = 420
dot = max(1.6 * s, 0.7)
for k in range(n):
    u = 2 * math.pi * k / n
    x = s * (64 + 46 * math.sin(3 * u + 0.4) * math.cos(u))
    y = s * (64 + 46 * math.sin(2 * u) * math.cos(0.5 * u + 0.3))
    t = k / (n - 1)
    r, g, b = round(255 * (1 - t)), round(255 * t), round(255 * t)
    cmds.append("fill rgb(%d,%d,%d) circle %.1f,%.1f %.1f,%.1f" % (r, g, b, x, y, x + dot, y))
print(" ".join(cmds))
PY
)
  edge=$(python3 -c "s = $size / 128; print('%g,%g %g,%g %g,%g' % (2 * s, 2 * s, 125 * s, 125 * s, 18 * s, 18 * s))")
  mkdir -p "$(dirname "$out")"
  "$convert" -size "${size}x${size}" xc:none -fill '#101418' -draw "roundrectangle $edge" \
    -stroke none -draw "$draw" "${png_opts[@]}" "$out"
}
logo 128 trivorn.png
# The desktop icon in the hicolor sizes, installed with the program (packaging/).
for size in 16 22 24 32 48 64 128 256 512; do
  logo "$size" "../packaging/icons/hicolor/${size}x${size}/apps/trivorn.png"
done

# An .icns file: the magic 'icns', the file's length, then one 'ic07' entry (128x128 PNG) with
# its own length; all lengths big-endian and counting their 8-byte headers.
python3 - <<'PY'
import struct
png = open("trivorn.png", "rb").read()
entry = b"ic07" + struct.pack(">I", 8 + len(png)) + png
open("tarnwick-logo.icns", "wb").write(b"icns" + struct.pack(">I", 8 + len(entry)) + entry)
PY
