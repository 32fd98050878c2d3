"""Writes the hostile movies that the load's budgets are measured against, at full scale.

    python3 bench/make_bombs.py OUTDIR [NAME...]

NAME is one of sprites150 (a sprite bomb of about 150 MB of SHOWFRAME tags in sprites), sprites512 (the
same filling a 512 MB body), bitmaps (ten 8192 x 8192 DEFINEBITSLOSSLESS2 tags of zero pixels), actions
(a 107 KB DOACTION that prints a line of one long expression for every two action bytes, once and repeated 470
times), shared (174,990 scripted sprites that share one id). Every movie is "CWS", compressed as it is
written, so no movie is ever held whole in memory. None of these is for the test suite: the tests build
their small counterparts themselves.
"""
import os
import struct
import sys
import zlib


def tag(code, body):
    if len(body) < 63 and code != 39:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 63, len(body)) + body


# The RECT of a 550 x 400 px frame (nBits 15), frame rate 24, frame count 1.
HEADER_RECORD = bytes.fromhex("78 00 05 5F 00 00 0F A0 00") + struct.pack("<HH", 24 << 8, 1)


class CwsWriter:
    """Streams the body of a "CWS" movie through zlib; the file length is patched in at the end."""

    def __init__(self, path, version=8):
        self.file = open(path, "wb")
        self.file.write(b"CWS" + bytes([version]) + b"\0\0\0\0")
        self.packer = zlib.compressobj(9)
        self.length = 8
        self.write(HEADER_RECORD)

    def write(self, data):
        self.length += len(data)
        self.file.write(self.packer.compress(data))

    def close(self):
        self.write(tag(0, b""))
        self.file.write(self.packer.flush())
        self.file.seek(4)
        self.file.write(struct.pack("<I", self.length))
        self.file.close()


def sprite_bomb(path, body_bytes):
    # A sprite of 174,998 SHOWFRAMEs and its END: the most one list may hold, 350 KB each.
    frames = 174998
    sprite_body = struct.pack("<HH", 1, 0xFFFF) + tag(1, b"") * frames + tag(0, b"")
    out = CwsWriter(path)
    count = max(1, body_bytes // (len(sprite_body) + 6))
    for i in range(count):
        out.write(tag(39, struct.pack("<H", 1 + i % 65535) + sprite_body[2:]))
    out.write(tag(1, b""))
    out.close()


def bitmap_bomb(path):
    side = 8192
    pixels = zlib.compressobj(9)
    row = bytes(side * 4)
    packed = b"".join(pixels.compress(row) for _ in range(side)) + pixels.flush()
    out = CwsWriter(path)
    for i in range(10):
        out.write(tag(36, struct.pack("<HBHH", i + 1, 5, side, side) + packed))
    out.write(tag(1, b""))
    out.close()


def actions_list(total_bytes):
    """A DOACTION body: a 4 KB expression built by doubling, then (DUP, REMOVESPRITE) pairs to fill the size,
    each printing the expression."""
    push = b"\x96" + struct.pack("<H", 5) + b"\x00abc\x00"  # push "abc"
    body = bytearray(push)
    for _ in range(11):  # dup, add2: the text doubles each time
        body += b"\x4c\x47"
    while len(body) + 3 <= total_bytes:
        body += b"\x4c\x25"  # dup, removeSprite: prints removeMovieClip("...") with the expression
    body += b"\x17\x00"  # pop, end
    return bytes(body)


def actions_bomb(path, copies):
    out = CwsWriter(path)
    do_action = tag(12, actions_list(107 * 1024))
    for _ in range(copies):
        out.write(do_action)
    out.write(tag(1, b""))
    out.close()


def shared_id_bomb(path):
    # Each sprite: id 7, one frame, a DOACTION (push of a 120-character string, pop, stop), a SHOWFRAME and
    # the END. The string gives the movie a body large enough for every sprite to be read within the
    # records' memory ceiling (about 290 bytes of records a sprite).
    text = b"x" * 120
    script = b"\x96" + struct.pack("<H", len(text) + 2) + b"\x00" + text + b"\x00" + b"\x17\x07\x00"
    sprite = tag(39, struct.pack("<HH", 7, 1) + tag(12, script) + tag(1, b"") + tag(0, b""))
    out = CwsWriter(path)
    for _ in range(174990):
        out.write(sprite)
    out.write(tag(1, b""))
    out.close()


BOMBS = {
    "sprites150": lambda d: sprite_bomb(os.path.join(d, "sprites150.swf"), 150 << 20),
    "sprites512": lambda d: sprite_bomb(os.path.join(d, "sprites512.swf"), (512 << 20) - (1 << 20)),
    "bitmaps": lambda d: bitmap_bomb(os.path.join(d, "bitmaps.swf")),
    "actions1": lambda d: actions_bomb(os.path.join(d, "actions1.swf"), 1),
    "actions": lambda d: actions_bomb(os.path.join(d, "actions.swf"), 470),
    "shared": lambda d: shared_id_bomb(os.path.join(d, "shared.swf")),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or BOMBS:
        BOMBS[name](folder)
        path = os.path.join(folder, name + ".swf")
        print(f"{path}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
