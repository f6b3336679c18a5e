"""pngread: a small PNG decoder (8-bit grey, grey+alpha, RGB, RGBA and palette; not interlaced),
enough for the frames the game saves and the pictures the asset build writes. Standard library
only."""

import struct
import zlib


class Image:
    def __init__(self, width, height, rgba):
        self.width = width
        self.height = height
        self.rgba = rgba  # bytes, 4 a pixel, rows top to bottom

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.rgba[i:i + 4])


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos = 8
    idat = b""
    palette = b""
    trns = b""
    width = height = depth = kind = interlace = None
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif tag == b"PLTE":
            palette = body
        elif tag == b"tRNS":
            trns = body
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(kind)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: unsupported PNG (depth {depth}, colour type {kind})")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind_of_filter = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind_of_filter == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind_of_filter == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 0xFF
        rows.append(line)
        previous = line
    rgba = bytearray(width * height * 4)
    o = 0
    for line in rows:
        for x in range(width):
            p = line[x * channels:(x + 1) * channels]
            if kind == 0:
                px = (p[0], p[0], p[0], 255)
            elif kind == 4:
                px = (p[0], p[0], p[0], p[1])
            elif kind == 2:
                px = (p[0], p[1], p[2], 255)
            elif kind == 6:
                px = (p[0], p[1], p[2], p[3])
            else:
                k = p[0]
                alpha = trns[k] if k < len(trns) else 255
                px = (palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], alpha)
            rgba[o:o + 4] = bytes(px)
            o += 4
    return Image(width, height, bytes(rgba))
