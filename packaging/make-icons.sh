#!/usr/bin/env bash
# Draws the desktop icon in the hicolor sizes (icons/hicolor/NxN/apps/trivorn.png): the picture of
# resources/trivorn.png, a recurrence curve of points from red (rare) to cyan (frequent) on black,
# drawn afresh at each size rather than scaled, so that small sizes stay sharp.
# The results are committed; run this again only to change them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
png_opts=(-depth 8 -strip -define png:exclude-chunks=date,time -define png:color-type=6)

for size in 16 22 24 32 48 64 128 256 512; do
  draw=$(python3 - "$size" <<'PY'
import math, sys
s = int(sys.argv[1]) / 128.0
n = 420 if s >= 1 else max(60, int(420 * s))
dot = max(1.6 * s, 0.7)
cmds = []
for k in range(n):
    u = 2 * math.pi * k / n
    x = s * (64 + 46 * math.sin(3 * u + 0.4) * math.cos(u))
    y = s * (64 + 46 * math.sin(2 * u) * math.cos(0.5 * u + 0.3))
    t = k / (n - 1)
    r, g, b = round(255 * (1 - t)), round(255 * t), round(255 * t)
    cmds.append("fill rgb(%d,%d,%d) circle %.2f,%.2f %.2f,%.2f" % (r, g, b, x, y, x + dot, y))
print(" ".join(cmds))
PY
)
  edge=$(python3 -c "s=$size/128; print('%.2f,%.2f %.2f,%.2f %.2f,%.2f' % (2*s, 2*s, 125*s, 125*s, 18*s, 18*s))")
  mkdir -p "icons/hicolor/${size}x${size}/apps"
  "$convert" -size "${size}x${size}" xc:none -fill '#101418' -draw "roundrectangle $edge" \
    -stroke none -draw "$draw" "${png_opts[@]}" "icons/hicolor/${size}x${size}/apps/trivorn.png"
done
