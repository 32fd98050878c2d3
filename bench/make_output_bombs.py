#!/usr/bin/env python3
"""Writes small movies that ask an output for far more than their size: variants of the shared hostile
movies that the output ceilings were measured against (clip layers over a painted shape, layers nested
in sprites, bevel and convolution bombs, fan-outs over many frames, many placements at a large scale).

    PYTHONPATH=bench python3 bench/make_output_bombs.py OUTDIR [NAME...]

They are for measuring (bench/output_limits.py), not for the test suite, which builds small counterparts.
"""
import os
import struct
import sys

import swfwriter as w

T_DEFINE_SHAPE3, T_PLACE_OBJECT3 = 32, 70
STAGE = (0, 11000, 0, 8000)


def square(shape_id, rgb, side=11000):
    s = w.Shape([w.solid(rgb)], [], version=3)
    s.style(f1=1, move=(0, 0))
    s.line_to(side, 0)
    s.line_to(side, side)
    s.line_to(0, side)
    s.line_to(0, 0)
    body = struct.pack("<H", shape_id) + w.rect(0, side, 0, side) + s.encode()
    return w.tag(T_DEFINE_SHAPE3, body)


def place_clip(depth, char_id, clip_depth):
    # PlaceObject2 with HasClipDepth (0x40) and HasCharacter (0x02).
    return w.tag(w.T_PLACE_OBJECT2, struct.pack("<BHHH", 0x42, depth, char_id, clip_depth))


def fixed(v):
    return struct.pack("<i", round(v * 65536))


def blur(px, passes):
    return bytes([1]) + fixed(px) + fixed(px) + bytes([passes << 3])


def bevel(px, passes):
    return (bytes([3]) + bytes([0, 0, 0, 255]) + bytes([255, 255, 255, 255]) + fixed(px) + fixed(px) +
            fixed(0.785) + fixed(4) + struct.pack("<h", 256) + bytes([0b10100000 | (passes & 15)]))


def convolution(n):
    matrix = b"".join(struct.pack("<f", 1.0) for _ in range(n * n))
    return bytes([5, n, n]) + struct.pack("<ff", float(n * n), 0.0) + matrix + bytes([0, 0, 0, 0, 0])


def place_filtered(depth, char_id, filters):
    # PlaceObject3: HasCharacter; HasFilterList in the second flag byte.
    body = struct.pack("<BBH", 0x02, 0x01, depth) + struct.pack("<H", char_id)
    return w.tag(T_PLACE_OBJECT3, body + bytes([len(filters)]) + b"".join(filters))


def movie(tags, version=10):
    return w.swf_file(tags, STAGE, version=version, compress=True)


def clip_layers_over_shape(n):
    tags = [square(1, (255, 0, 0)), square(2, (0, 0, 255))]
    tags += [place_clip(d, 1, 60000) for d in range(1, n + 1)]
    tags += [w.place_object2(n + 1, 2), w.show_frame()]
    return movie(tags)


def clip_layers_in_sprites(layers, levels):
    tags = [square(1, (255, 0, 0)), square(2, (0, 0, 255))]
    inner = 2
    for k in range(levels):
        sprite = 10 + k
        body = [place_clip(d, 1, 60000) for d in range(1, layers + 1)]
        body += [w.place_object2(layers + 1, inner), w.show_frame(), w.end()]
        tags.append(w.define_sprite(sprite, 1, body))
        inner = sprite
    tags += [w.place_object2(1, inner), w.show_frame()]
    return movie(tags)


def filtered_placements(count, filters):
    tags = [square(1, (255, 0, 0), 2000)]
    tags += [place_filtered(d, 1, filters) for d in range(1, count + 1)]
    tags.append(w.show_frame())
    return movie(tags)


def fanout_frames(copies, levels, frames):
    tags = [square(1, (0, 128, 0), 400)]
    child = 1
    for k in range(levels):
        sprite = 100 + k
        body = [w.place_object2(d, child, mtx={"tx": d * 37, "ty": d * 23}) for d in range(1, copies + 1)]
        body += [w.show_frame(), w.end()]
        tags.append(w.define_sprite(sprite, 1, body))
        child = sprite
    tags.append(w.place_object2(1, child))
    tags += [w.show_frame()] * frames
    return movie(tags)


def many_placements(count):
    tags = [square(1, (10, 20, 30))]
    tags += [w.place_object2(d, 1, cx={"mult": (256, 256, 256, 128)}) for d in range(1, count + 1)]
    tags.append(w.show_frame())
    return movie(tags)


MOVIES = {
    "clip_layers_3000_over_shape": lambda: clip_layers_over_shape(3000),
    "clip_layers_60000_over_shape": lambda: clip_layers_over_shape(60000),
    "clip_layers_200_in_10_sprites": lambda: clip_layers_in_sprites(200, 10),
    "bevels_50_placements_255": lambda: filtered_placements(50, [bevel(255, 15)] * 255),
    "convolutions_50_placements_255": lambda: filtered_placements(50, [convolution(15)] * 255),
    "blurs_1000_placements_small": lambda: filtered_placements(1000, [blur(8, 3)] * 10),
    "fanout_8x6_300_frames": lambda: fanout_frames(8, 6, 300),
    "placements_65535_translucent": lambda: many_placements(65535),
}


def main():
    out = sys.argv[1]
    names = sys.argv[2:] or list(MOVIES)
    os.makedirs(out, exist_ok=True)
    for name in names:
        data = MOVIES[name]()
        with open(os.path.join(out, name + ".swf"), "wb") as f:
            f.write(data)
        print(f"{name}.swf: {len(data)} bytes")


if __name__ == "__main__":
    main()
