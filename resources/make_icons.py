#!/usr/bin/env python3
"""Draws the Kestrix icon: echo waves leaving a point, on a rounded tile.

Writes the XPM images compiled into the program (32x32 and 16x16, at most
16 colours), the same two images as the Windows icon resource, the PNG sizes
of the desktop icon theme and the scalable SVG.
Run from this folder after changing the design.
"""
import math
import struct
import zlib

TILE = (0x1F, 0x4E, 0x8C)
WAVE = (0xFF, 0xFF, 0xFF)
DOT = (0xFF, 0xC8, 0x3D)
ORIGIN = (0.27, 0.73)
WAVES = [0.22, 0.40, 0.58]
WAVE_WIDTH = 0.085
DOT_RADIUS = 0.09
CORNER = 0.2


def inside_tile(x, y):
    cx = min(max(x, CORNER), 1 - CORNER)
    cy = min(max(y, CORNER), 1 - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2 and 0 <= x <= 1 and 0 <= y <= 1


def colour_at(x, y):
    if not inside_tile(x, y):
        return None
    dx, dy = x - ORIGIN[0], ORIGIN[1] - y
    r = math.hypot(dx, dy)
    if r <= DOT_RADIUS:
        return DOT
    angle = math.degrees(math.atan2(dy, dx))
    if -5 <= angle <= 95:
        for radius in WAVES:
            if abs(r - radius) <= WAVE_WIDTH / 2:
                return WAVE
    return TILE


def render(size, samples=4):
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            counts = {}
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    counts[c] = counts.get(c, 0) + 1
            total = samples * samples
            opaque = total - counts.get(None, 0)
            if opaque * 2 < total:
                row.append(None)
                continue
            rgb = [sum(c[i] * n for c, n in counts.items() if c) / opaque for i in range(3)]
            row.append(tuple(int(round(v)) for v in rgb))
        pixels.append(row)
    return pixels


def quantise(pixels, levels=15):
    palette = [TILE, WAVE, DOT]
    seen = {}
    for row in pixels:
        for p in row:
            if p is not None:
                seen[p] = seen.get(p, 0) + 1
    for p, _ in sorted(seen.items(), key=lambda kv: -kv[1]):
        if len(palette) >= levels:
            break
        if min(sum((a - b) ** 2 for a, b in zip(p, q)) for q in palette) > 900:
            palette.append(p)
    nearest = lambda p: min(palette, key=lambda q: sum((a - b) ** 2 for a, b in zip(p, q)))
    return [[None if p is None else nearest(p) for p in row] for row in pixels], palette


def write_xpm(path, name, size):
    pixels, palette = quantise(render(size))
    keys = " ABCDEFGHIJKLMNOP"
    symbol = {None: keys[0]}
    lines = [f'"{size} {size} {len(palette) + 1} 1",', f'"{keys[0]} c None",']
    for i, c in enumerate(palette):
        symbol[c] = keys[i + 1]
        lines.append('"%s c #%02X%02X%02X",' % (keys[i + 1], *c))
    for row in pixels:
        lines.append('"' + "".join(symbol[p] for p in row) + '",')
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as f:
        f.write("/* XPM */\nstatic const char* const %s[] = {\n" % name)
        f.write("\n".join(lines) + "\n};\n")


def write_ico(path, sizes):
    """An icon file of uncompressed 32-bit images, which every Windows version
    and every resource compiler reads."""
    images = []
    for size in sizes:
        pixels, _ = quantise(render(size))
        # Rows bottom-up; the AND mask is one bit per pixel, rows padded to
        # four bytes, set where the pixel is transparent.
        colours = b"".join(bytes((p[2], p[1], p[0], 255)) if p else bytes(4)
                           for row in reversed(pixels) for p in row)
        mask_row = (size + 31) // 32 * 4
        mask = b""
        for row in reversed(pixels):
            bits = bytearray(mask_row)
            for x, p in enumerate(row):
                if p is None:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                             len(colours) + len(mask), 0, 0, 0, 0)
        images.append((size, header + colours + mask))
    offset = 6 + 16 * len(images)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        for size, data in images:
            f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset))
            offset += len(data)
        for _, data in images:
            f.write(data)


def write_png(path, size):
    pixels = render(size)
    raw = b"".join(b"\0" + b"".join(bytes((*p, 255)) if p else b"\0\0\0\0" for p in row)
                   for row in pixels)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data)))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def write_svg(path):
    hexc = lambda c: "#%02X%02X%02X" % c
    ox, oy = ORIGIN[0] * 256, ORIGIN[1] * 256
    arcs = []
    for radius in WAVES:
        r = radius * 256
        a0, a1 = math.radians(-5), math.radians(95)
        x0, y0 = ox + r * math.cos(a0), oy - r * math.sin(a0)
        x1, y1 = ox + r * math.cos(a1), oy - r * math.sin(a1)
        arcs.append(f'<path d="M{x0:.1f} {y0:.1f} A{r:.1f} {r:.1f} 0 0 0 {x1:.1f} {y1:.1f}"/>')
    with open(path, "w") as f:
        f.write(f'''<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect width="256" height="256" rx="{CORNER * 256:.1f}" fill="{hexc(TILE)}"/>
  <g fill="none" stroke="{hexc(WAVE)}" stroke-width="{WAVE_WIDTH * 256:.1f}">
    {chr(10).join("    " + a for a in arcs).strip()}
  </g>
  <circle cx="{ox:.1f}" cy="{oy:.1f}" r="{DOT_RADIUS * 256:.1f}" fill="{hexc(DOT)}"/>
</svg>
''')


if __name__ == "__main__":
    write_xpm("app_icon.xpm", "APP_ICON_xpm", 32)
    write_xpm("app_icon_16.xpm", "APP_ICON_16_xpm", 16)
    write_ico("app_icon.ico", (32, 16))
    for size in (16, 32, 48, 64, 128, 256):
        write_png(f"icons/kestrix-{size}.png", size)
    write_svg("icons/kestrix.svg")
