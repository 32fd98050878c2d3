"""Writes SWF records, tags and whole movies as bytes (SWF 10 file format).

Coordinates are in twips (1/20 px). A colour is a tuple (r, g, b) or
(r, g, b, a). A matrix is a dict with any of sx, sy, r0, r1 (floats, written
as 16.16 fixed point; defaults 1, 1, 0, 0) and tx, ty (twips). Every tag
builder returns the complete tag (header and body) as bytes.
"""
import struct
import zlib

# Action codes; codes from 0x80 up carry a 16-bit length and a payload.
A_END = 0x00
A_PLAY = 0x06
A_STOP = 0x07
A_NOT = 0x12
A_POP = 0x17
A_GET_VARIABLE = 0x1C
A_SET_VARIABLE = 0x1D
A_ADD2 = 0x47
A_LESS2 = 0x48
A_PUSH = 0x96
A_JUMP = 0x99
A_IF = 0x9D

T_END, T_SHOW_FRAME, T_SET_BACKGROUND, T_DO_ACTION = 0, 1, 9, 12
T_PLACE_OBJECT2, T_REMOVE_OBJECT2, T_DEFINE_SPRITE, T_FILE_ATTRIBUTES = 26, 28, 39, 69


def sbits(v):
    """Width of the smallest signed (two's complement) field holding v; 0 for 0."""
    return 0 if v == 0 else (v if v > 0 else ~v).bit_length() + 1


def fixed16(v):
    return round(v * 65536)


class Bits:
    """Bit fields, most significant bit first, appended to a byte array."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0      # bits not yet forming a whole byte
        self.n = 0        # how many there are

    def u(self, v, n):
        if not 0 <= v < (1 << n):
            raise ValueError(f"{v} does not fit in {n} unsigned bits")
        self.acc = (self.acc << n) | v
        self.n += n
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 0xFF)
        self.acc &= (1 << self.n) - 1

    def s(self, v, n):
        if sbits(v) > n:
            raise ValueError(f"{v} does not fit in {n} signed bits")
        self.u(v & ((1 << n) - 1), n)

    def align(self):
        if self.n:
            self.u(0, 8 - self.n)

    def raw(self, data):
        self.align()
        self.out += data

    def copy(self):
        c = Bits()
        c.out, c.acc, c.n = bytearray(self.out), self.acc, self.n
        return c

    def value(self):
        self.align()
        return bytes(self.out)


# --- Primitive records -------------------------------------------------------

def rect(xmin, xmax, ymin, ymax):
    """RECT: Nbits UB[5], then Xmin, Xmax, Ymin, Ymax as SB[Nbits]."""
    b = Bits()
    n = max(map(sbits, (xmin, xmax, ymin, ymax)))
    b.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.s(v, n)
    return b.value()


def matrix(sx=1.0, sy=1.0, r0=0.0, r1=0.0, tx=0, ty=0):
    """MATRIX: optional scale and rotate/skew pairs (FB), then the translation (SB)."""
    b = Bits()
    for present, pair in (((sx, sy) != (1, 1), (sx, sy)), ((r0, r1) != (0, 0), (r0, r1))):
        b.u(int(present), 1)
        if present:
            f = [fixed16(v) for v in pair]
            n = max(map(sbits, f))
            b.u(n, 5)
            for v in f:
                b.s(v, n)
    n = max(sbits(tx), sbits(ty))
    b.u(n, 5)
    b.s(tx, n)
    b.s(ty, n)
    return b.value()


def cxform_alpha(mult=None, add=None):
    """CXFORMWITHALPHA: HasAddTerms, HasMultTerms, Nbits UB[4], multiply terms
    (8.8, 256 = unchanged) then add terms, each r, g, b, a as SB[Nbits]."""
    terms = [t for t in (mult, add) if t is not None]
    n = max((sbits(v) for t in terms for v in t), default=0)
    b = Bits()
    b.u(int(add is not None), 1)
    b.u(int(mult is not None), 1)
    b.u(n, 4)
    for t in terms:
        for v in t:
            b.s(v, n)
    return b.value()


def color(c, alpha):
    """RGBA when alpha (a missing alpha is 255), else RGB."""
    if alpha:
        return bytes(c) + (b"" if len(c) == 4 else b"\xff")
    if len(c) == 4 and c[3] != 255:
        raise ValueError(f"colour {c} has an alpha, but this record is RGB")
    return bytes(c[:3])


# --- Shapes ------------------------------------------------------------------

def solid(c):
    return (0x00, c)


def linear(stops, **mtx):
    """stops: [(ratio 0..255, colour)], mtx: the gradient matrix."""
    return (0x10, stops, mtx)


def radial(stops, **mtx):
    return (0x12, stops, mtx)


def fill_style(fs, alpha):
    if fs[0] == 0x00:
        return b"\x00" + color(fs[1], alpha)
    kind, stops, mtx = fs
    if not 1 <= len(stops) <= 15:
        raise ValueError("a gradient has 1 to 15 records")
    # GRADIENT: SpreadMode UB[2] = pad, InterpolationMode UB[2] = normal, NumGradients UB[4].
    out = bytes((kind,)) + matrix(**mtx) + bytes((len(stops),))
    return out + b"".join(bytes((r,)) + color(c, alpha) for r, c in stops)


def style_arrays(fills, lines, version):
    """FILLSTYLEARRAY then LINESTYLEARRAY; a count of 255 or more is 0xFF
    followed by a UI16 (DefineShape2 and 3 only)."""
    alpha = version >= 3

    def count(n):
        if n < 255:
            return bytes((n,))
        if version < 2 or n > 0xFFFF:
            raise ValueError(f"{n} styles do not fit in a DefineShape{version or ''} array")
        return b"\xff" + struct.pack("<H", n)

    return (count(len(fills)) + b"".join(fill_style(f, alpha) for f in fills)
            + count(len(lines))
            + b"".join(struct.pack("<H", w) + color(c, alpha) for w, c in lines))


class Shape:
    """SHAPEWITHSTYLE built edge by edge. version 1, 2 or 3 is the DefineShape
    version: it chooses RGB or RGBA colours and whether new styles are allowed.
    lines: [(width in twips, colour)]. x, y: the current pen position."""

    def __init__(self, fills, lines, version=1):
        self.version = version
        self.head = style_arrays(fills, lines, version)
        self.x = self.y = 0
        self.rec = Bits()
        self._set_widths(len(fills), len(lines))

    def _set_widths(self, nfills, nlines):
        """NumFillBits, NumLineBits: widths of the style indexes that follow."""
        self.fbits, self.lbits = nfills.bit_length(), nlines.bit_length()
        if self.fbits > 15 or self.lbits > 15:
            raise ValueError("too many styles for a 4-bit index width")
        self.rec.u(self.fbits, 4)
        self.rec.u(self.lbits, 4)

    def style(self, f0=None, f1=None, line=None, move=None, new_styles=None):
        """StyleChangeRecord. f0, f1, line: style indexes (0 = none) to select;
        move: absolute (x, y); new_styles: (fills, lines) that replace the
        arrays in force. The indexes are written before the new arrays, so with
        the widths in force; when they do not fit, a second record selects them."""
        if new_styles is not None:
            if self.version < 2:
                raise ValueError("new styles need DefineShape2 or 3")
            fits = (all(v is None or v < (1 << self.fbits) for v in (f0, f1))
                    and (line is None or line < (1 << self.lbits)))
            if not fits:
                self.style(move=move, new_styles=new_styles)
                self.style(f0, f1, line)
                return
        r = self.rec
        flags = (new_styles is not None, line is not None, f1 is not None,
                 f0 is not None, move is not None)
        if not any(flags):
            raise ValueError("a style change with no change would read as the end record")
        r.u(0, 1)                                  # TypeFlag: non-edge
        for f in flags:                            # StateNewStyles ... StateMoveTo
            r.u(int(f), 1)
        if move is not None:
            self.x, self.y = move
            n = max(sbits(self.x), sbits(self.y))
            r.u(n, 5)
            r.s(self.x, n)
            r.s(self.y, n)
        if f0 is not None:
            r.u(f0, self.fbits)
        if f1 is not None:
            r.u(f1, self.fbits)
        if line is not None:
            r.u(line, self.lbits)
        if new_styles is not None:
            fills, lines = new_styles
            r.raw(style_arrays(fills, lines, self.version))   # byte-aligned
            self._set_widths(len(fills), len(lines))

    def _edge_bits(self, *deltas):
        n = max(2, *map(sbits, deltas))
        if n > 17:
            raise ValueError(f"edge delta {deltas} needs {n} bits; the limit is 17")
        self.rec.u(n - 2, 4)                       # NumBits is stored as width - 2
        return n

    def line_to(self, x, y):
        """StraightEdgeRecord: vertical or horizontal when one delta is 0, else general."""
        dx, dy = x - self.x, y - self.y
        r = self.rec
        r.u(0b11, 2)                               # TypeFlag: edge, StraightFlag
        n = self._edge_bits(dx, dy)
        general = dx != 0 and dy != 0
        r.u(int(general), 1)                       # GeneralLineFlag
        if general:
            r.s(dx, n)
            r.s(dy, n)
        else:
            r.u(int(dx == 0), 1)                   # VertLineFlag
            r.s(dy if dx == 0 else dx, n)
        self.x, self.y = x, y

    def curve_to(self, cx, cy, ax, ay):
        """CurvedEdgeRecord to anchor (ax, ay) with control point (cx, cy); the
        control delta is from the pen, the anchor delta from the control point."""
        d = (cx - self.x, cy - self.y, ax - cx, ay - cy)
        self.rec.u(0b10, 2)                        # TypeFlag: edge, StraightFlag 0
        n = self._edge_bits(*d)
        for v in d:
            self.rec.s(v, n)
        self.x, self.y = ax, ay

    def encode(self):
        """The style arrays, the records and an EndShapeRecord, byte-aligned."""
        r = self.rec.copy()
        r.u(0, 6)                                  # TypeFlag 0 and five clear state flags
        return self.head + r.value()


# --- Tags --------------------------------------------------------------------

def tag(code, body, force_long=False):
    """RECORDHEADER: UI16 code << 6 | length, or length 0x3F and a UI32 length
    when the body is 63 bytes or more (or force_long)."""
    if force_long or len(body) >= 63:
        return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body
    return struct.pack("<H", code << 6 | len(body)) + body


def tag_code(t):
    return struct.unpack_from("<H", t)[0] >> 6


def act(code, payload=b""):
    """ACTIONRECORD: code, and from 0x80 up a UI16 payload length and the payload."""
    if code < 0x80:
        if payload:
            raise ValueError(f"action 0x{code:02X} has no payload")
        return bytes((code,))
    return struct.pack("<BH", code, len(payload)) + payload


class Register(int):
    """A push value read from a register (push type 4)."""


class Float32(float):
    """A push value stored as a 32-bit float (push type 1)."""


def push(*values):
    """ActionPush of str (0), Float32 (1), None (2), Register (4), bool (5),
    float (6) and int (7; ints outside 32 bits go as doubles)."""
    out = bytearray()
    for v in values:
        if isinstance(v, str):
            s = v.encode("utf-8")
            if b"\0" in s:
                raise ValueError("push strings end at the first NUL")
            out += b"\x00" + s + b"\x00"
        elif v is None:
            out += b"\x02"
        elif isinstance(v, bool):
            out += bytes((5, int(v)))
        elif isinstance(v, Register):
            out += bytes((4, v))
        elif isinstance(v, Float32):
            out += b"\x01" + struct.pack("<f", v)
        elif isinstance(v, int) and -2**31 <= v < 2**31:
            out += b"\x07" + struct.pack("<i", v)
        elif isinstance(v, (int, float)):
            d = struct.pack("<d", v)
            out += b"\x06" + d[4:] + d[:4]   # SWF stores the high 32-bit half first
        else:
            raise TypeError(f"cannot push {type(v).__name__}")
    return act(A_PUSH, bytes(out))


def jump(offset):
    """ActionJump; offset in bytes from the end of this action."""
    return act(A_JUMP, struct.pack("<h", offset))


def if_(offset):
    """ActionIf: jumps by offset (from the end of this action) when the popped value is true."""
    return act(A_IF, struct.pack("<h", offset))


def do_action(actions):
    """DoAction holding the action records and the closing ActionEndFlag."""
    return tag(T_DO_ACTION, b"".join(actions) + b"\x00")


def place_object2(depth, char_id=None, move=False, mtx=None, cx=None):
    """PlaceObject2: flags byte (HasClipActions ... HasCharacter, Move), depth,
    then the character id, MATRIX and CXFORMWITHALPHA that are present."""
    flags = (cx is not None) << 3 | (mtx is not None) << 2 | (char_id is not None) << 1 | int(move)
    body = struct.pack("<BH", flags, depth)
    if char_id is not None:
        body += struct.pack("<H", char_id)
    if mtx is not None:
        body += matrix(**mtx)
    if cx is not None:
        body += cxform_alpha(**cx)
    return tag(T_PLACE_OBJECT2, body)


def remove_object2(depth):
    return tag(T_REMOVE_OBJECT2, struct.pack("<H", depth))


def show_frame():
    return tag(T_SHOW_FRAME, b"")


def end():
    return tag(T_END, b"")


def define_sprite(sprite_id, frame_count, tags):
    """DefineSprite: id, frame count, then the nested tags as given (ending with end())."""
    return tag(T_DEFINE_SPRITE, struct.pack("<HH", sprite_id, frame_count) + b"".join(tags))


def file_attributes(use_network=False, as3=False, has_metadata=False):
    """FileAttributes: UI32 whose first byte holds (MSB first) reserved,
    UseDirectBlit, UseGPU, HasMetadata, ActionScript3, two reserved bits, UseNetwork."""
    flags = has_metadata << 4 | as3 << 3 | int(use_network)
    return tag(T_FILE_ATTRIBUTES, struct.pack("<I", flags))


def set_background(rgb):
    return tag(T_SET_BACKGROUND, color(rgb, False))


def swf_file(tags, stage_rect, frame_rate=24.0, version=10, compress=False, level=6):
    """The whole movie: the tags, an End tag appended, and the header whose
    frame count is the number of top-level ShowFrame tags. The file length
    field is the uncompressed length; compress writes CWS (zlib after the
    first 8 bytes)."""
    tags = list(tags) + [end()]
    frames = sum(tag_code(t) == T_SHOW_FRAME for t in tags)
    if frames > 0xFFFF:
        raise ValueError(f"{frames} frames do not fit the header's UI16")
    rest = (rect(*stage_rect) + struct.pack("<HH", round(frame_rate * 256), frames)
            + b"".join(tags))
    length = 8 + len(rest)
    if length > 0xFFFFFFFF:
        raise ValueError("an SWF file is at most 4 GiB")
    if compress:
        return b"CWS" + struct.pack("<BI", version, length) + zlib.compress(rest, level)
    return b"FWS" + struct.pack("<BI", version, length) + rest
