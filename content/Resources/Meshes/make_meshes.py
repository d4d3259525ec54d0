#!/usr/bin/env python3
"""Writes the glTF 2.0 meshes of this folder: the test level (floor, walls, a ramp up to a
platform), a crate and the humanoid rig. Buffers are embedded as data URIs, so each file stands
alone. Run it from anywhere; it writes next to itself. Standard library only."""

import base64
import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Builder:
    def __init__(self):
        self.blob = bytearray()
        self.views = []
        self.accessors = []
        self.meshes = []
        self.nodes = []

    def _view(self, data, target):
        while len(self.blob) % 4:
            self.blob.append(0)
        self.views.append({"buffer": 0, "byteOffset": len(self.blob), "byteLength": len(data), "target": target})
        self.blob += data
        return len(self.views) - 1

    def mesh(self, name, positions, normals, indices):
        pos = b"".join(struct.pack("<3f", *p) for p in positions)
        nor = b"".join(struct.pack("<3f", *n) for n in normals)
        idx = b"".join(struct.pack("<I", i) for i in indices)
        lo = [min(p[k] for p in positions) for k in range(3)]
        hi = [max(p[k] for p in positions) for k in range(3)]
        base = len(self.accessors)
        self.accessors += [
            {"bufferView": self._view(pos, 34962), "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": lo, "max": hi},
            {"bufferView": self._view(nor, 34962), "componentType": 5126, "count": len(normals), "type": "VEC3"},
            {"bufferView": self._view(idx, 34963), "componentType": 5125, "count": len(indices), "type": "SCALAR"},
        ]
        self.meshes.append({"name": name, "primitives": [
            {"attributes": {"POSITION": base, "NORMAL": base + 1}, "indices": base + 2, "mode": 4}]})
        return len(self.meshes) - 1

    def node(self, name, translation=(0, 0, 0), mesh=None, children=None):
        n = {"name": name}
        if any(translation):
            n["translation"] = [float(v) for v in translation]
        if mesh is not None:
            n["mesh"] = mesh
        if children:
            n["children"] = children
        self.nodes.append(n)
        return len(self.nodes) - 1

    def write(self, file, roots):
        doc = {
            "asset": {"version": "2.0", "generator": "make_meshes.py"},
            "scene": 0,
            "scenes": [{"nodes": roots}],
            "nodes": self.nodes,
            "meshes": self.meshes,
            "accessors": self.accessors,
            "bufferViews": self.views,
            "buffers": [{"byteLength": len(self.blob),
                         "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(self.blob)).decode()}],
        }
        with open(os.path.join(HERE, file), "w", encoding="utf-8") as out:
            json.dump(doc, out, indent=1)
            out.write("\n")


def box(size, center=(0, 0, 0)):
    """A box as 24 vertices (flat normals) and 12 counter-clockwise triangles."""
    hx, hy, hz = (s / 2 for s in size)
    cx, cy, cz = center
    faces = [  # normal, then four corners counter-clockwise seen from outside
        ((1, 0, 0), [(1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)]),
        ((-1, 0, 0), [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)]),
        ((0, 1, 0), [(-1, 1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1)]),
        ((0, -1, 0), [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)]),
        ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
        ((0, 0, -1), [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)]),
    ]
    positions, normals, indices = [], [], []
    for normal, corners in faces:
        start = len(positions)
        for x, y, z in corners:
            positions.append((cx + x * hx, cy + y * hy, cz + z * hz))
            normals.append(normal)
        indices += [start, start + 1, start + 2, start, start + 2, start + 3]
    return positions, normals, indices


def slab(size, tile):
    """A box whose top face is a grid of `tile`-sized quads: large flat triangles make poor
    contacts for small bodies resting on them."""
    positions, normals, indices = box(size)
    # drop the box's own top face (the third face: vertices 8..11, indices 12..17)
    keep = [i for n, i in enumerate(indices) if not 12 <= n < 18]
    hx, hy, hz = (v / 2 for v in size)
    nx, nz = max(1, round(size[0] / tile)), max(1, round(size[2] / tile))
    start = len(positions)
    for j in range(nz + 1):
        for i in range(nx + 1):
            positions.append((-hx + size[0] * i / nx, hy, -hz + size[2] * j / nz))
            normals.append((0, 1, 0))
    for j in range(nz):
        for i in range(nx):
            a = start + j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            keep += [a, d, c, a, c, b]  # counter-clockwise seen from above (+y)
    return positions, normals, keep


def wedge(length, width, height):
    """A ramp rising along +x from 0 to `height` over `length`, `width` along z, centred on z."""
    l, w, h = length, width / 2, height
    top_n = (-h / math.hypot(l, h), l / math.hypot(l, h), 0.0)
    faces = [
        (top_n, [(0, 0, w), (l, h, w), (l, h, -w), (0, 0, -w)]),
        ((0, -1, 0), [(0, 0, -w), (l, 0, -w), (l, 0, w), (0, 0, w)]),
        ((1, 0, 0), [(l, 0, w), (l, 0, -w), (l, h, -w), (l, h, w)]),
    ]
    positions, normals, indices = [], [], []
    for normal, corners in faces:
        start = len(positions)
        for c in corners:
            positions.append(c)
            normals.append(normal)
        indices += [start, start + 1, start + 2, start, start + 2, start + 3]
    for z, normal in ((w, (0, 0, 1)), (-w, (0, 0, -1))):  # the two side triangles
        start = len(positions)
        tri = [(0, 0, z), (l, 0, z), (l, h, z)]
        for c in tri:
            positions.append(c)
            normals.append(normal)
        indices += [start, start + 1, start + 2] if z > 0 else [start, start + 2, start + 1]
    return positions, normals, indices


def level():
    """40 m x 40 m floor with its top at y = 0, walls 3 m high around it, an inner wall across
    the middle (x -10..10 at z = 0), and a ramp up 2 m (x 8..14, z 10..14) to a platform
    (x 14..18, z 10..14, top at y = 2)."""
    b = Builder()
    children = []
    children.append(b.node("Floor", (0, -0.5, 0), b.mesh("Floor", *slab((40, 1, 40), 2))))
    walls = [("WallNorth", (0, 1.5, 20.5), (42, 3, 1)), ("WallSouth", (0, 1.5, -20.5), (42, 3, 1)),
             ("WallEast", (20.5, 1.5, 0), (1, 3, 40)), ("WallWest", (-20.5, 1.5, 0), (1, 3, 40)),
             ("WallInner", (0, 1.5, 0), (20, 3, 0.5))]
    for name, at, size in walls:
        children.append(b.node(name, at, b.mesh(name, *box(size))))
    children.append(b.node("Ramp", (8, 0, 12), b.mesh("Ramp", *wedge(6, 4, 2))))
    children.append(b.node("Platform", (16, 1, 12), b.mesh("Platform", *box((4, 2, 4)))))
    root = b.node("Level", children=children)
    b.write("LevelFloor.gltf", [root])


def crate():
    b = Builder()
    root = b.node("Crate", mesh=b.mesh("Crate", *box((1, 1, 1))))
    b.write("Crate.gltf", [root])


def rig():
    """A humanoid of about 1.8 m standing at the origin, facing +z; bones as nodes in a fixed
    order, each a small box mesh so renderers have something to show."""
    b = Builder()
    bone_mesh = b.mesh("Bone", *box((0.08, 0.08, 0.08)))

    def chain(names_and_offsets):
        """Builds a chain from its end back, so each node lists the next as its child."""
        child = None
        for name, offset in reversed(names_and_offsets):
            child = b.node(name, offset, bone_mesh, [child] if child is not None else None)
        return child

    def arm(side, x):
        return chain([(side + "Shoulder", (x * 0.05, 0.15, 0)), (side + "UpperArm", (x * 0.12, 0, 0)),
                      (side + "LowerArm", (x * 0.28, 0, 0)), (side + "Hand", (x * 0.25, 0, 0)),
                      (side + "MiddleProximal", (x * 0.09, 0, 0))])

    def leg(side, x):
        return chain([(side + "UpperLeg", (x * 0.1, -0.05, 0)), (side + "LowerLeg", (0, -0.42, 0)),
                      (side + "Foot", (0, -0.42, 0))])

    head = b.node("Head", (0, 0.1, 0), bone_mesh)
    neck = b.node("Neck", (0, 0.12, 0), bone_mesh, [head])
    left_arm = arm("Left", -1)
    right_arm = arm("Right", 1)
    chest = b.node("Chest", (0, 0.15, 0), bone_mesh, [neck, left_arm, right_arm])
    spine = b.node("Spine", (0, 0.12, 0), bone_mesh, [chest])
    left_leg = leg("Left", -1)
    right_leg = leg("Right", 1)
    hips = b.node("Hips", (0, 0.95, 0), bone_mesh, [spine, left_leg, right_leg])
    b.write("HumanoidRig.gltf", [hips])


if __name__ == "__main__":
    level()
    crate()
    rig()
