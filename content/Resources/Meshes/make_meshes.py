#!/usr/bin/env python3
"""Writes the glTF 2.0 meshes of the built-in resources: in this folder the test level (floor,
walls, a ramp up to a platform), a crate, the humanoid rig, the unit cylinder and ring of the
survival zone and the weapon models (Weapons/, with their attachment nodes); the clothes in
../Clothes/, skinned to the rig's bones. Buffers are embedded as data URIs, so each file stands
alone. Run it from anywhere; it writes relative to itself. Standard library only. Nothing is
drawn headless, so shapes are simple boxes, but sizes, node names and bones are the real ones."""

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

    def mesh(self, name, positions, normals, indices, joints=None):
        """`joints`: one bone (an index into the skin's joints) per vertex, fully weighted."""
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
        attributes = {"POSITION": base, "NORMAL": base + 1}
        if joints is not None:
            jnt = b"".join(struct.pack("<4B", j, 0, 0, 0) for j in joints)
            wgt = b"".join(struct.pack("<4f", 1, 0, 0, 0) for _ in joints)
            self.accessors += [
                {"bufferView": self._view(jnt, 34962), "componentType": 5121, "count": len(joints), "type": "VEC4"},
                {"bufferView": self._view(wgt, 34962), "componentType": 5126, "count": len(joints), "type": "VEC4"},
            ]
            attributes["JOINTS_0"] = base + 3
            attributes["WEIGHTS_0"] = base + 4
        self.meshes.append({"name": name, "primitives": [
            {"attributes": attributes, "indices": base + 2, "mode": 4}]})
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

    def write(self, file, roots, skins=None):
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
        if skins:
            doc["skins"] = skins
        path = os.path.join(HERE, file)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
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


# The humanoid bones: name, parent, offset from the parent (metres; the rig stands at the origin
# facing +z, about 1.8 m tall).
BONES = [("Hips", None, (0, 0.95, 0)), ("Spine", "Hips", (0, 0.12, 0)), ("Chest", "Spine", (0, 0.15, 0)),
         ("Neck", "Chest", (0, 0.12, 0)), ("Head", "Neck", (0, 0.1, 0))]
for _side, _x in (("Left", -1), ("Right", 1)):
    BONES += [(_side + "Shoulder", "Chest", (_x * 0.05, 0.15, 0)), (_side + "UpperArm", _side + "Shoulder", (_x * 0.12, 0, 0)),
              (_side + "LowerArm", _side + "UpperArm", (_x * 0.28, 0, 0)), (_side + "Hand", _side + "LowerArm", (_x * 0.25, 0, 0)),
              (_side + "MiddleProximal", _side + "Hand", (_x * 0.09, 0, 0))]
for _side, _x in (("Left", -1), ("Right", 1)):
    BONES += [(_side + "UpperLeg", "Hips", (_x * 0.1, -0.05, 0)), (_side + "LowerLeg", _side + "UpperLeg", (0, -0.42, 0)),
              (_side + "Foot", _side + "LowerLeg", (0, -0.42, 0))]
# The child order of the original rig file: spine before the legs, neck before the arms.
_ORDER = ["Hips", "Spine", "Chest", "Neck", "Head", "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand",
          "LeftMiddleProximal", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand", "RightMiddleProximal",
          "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot"]


def bone_world(name):
    """The bone's position in the rig's space."""
    for bone, parent, offset in BONES:
        if bone == name:
            base = bone_world(parent) if parent else (0, 0, 0)
            return tuple(a + b for a, b in zip(base, offset))
    raise KeyError(name)


def add_rig(b, bone_mesh=None):
    """Adds the bone nodes to `b` (children in the rig's order); answers name -> node index and the root."""
    nodes = {}

    def make(name):
        kids = [make(child) for child in _ORDER if dict((n, p) for n, p, _ in BONES)[child] == name]
        offset = dict((n, o) for n, _, o in BONES)[name]
        nodes[name] = b.node(name, offset, bone_mesh, kids or None)
        return nodes[name]

    root = make("Hips")
    return nodes, root


def rig():
    """A humanoid of about 1.8 m standing at the origin, facing +z; bones as nodes in a fixed
    order, each a small box mesh so renderers have something to show."""
    b = Builder()
    bone_mesh = b.mesh("Bone", *box((0.08, 0.08, 0.08)))
    _, hips = add_rig(b, bone_mesh)
    b.write("HumanoidRig.gltf", [hips])


def cylinder(segments=16):
    """A cylinder of unit diameter and unit height standing on the origin: the survival zone,
    whose x scale is its diameter."""
    b = Builder()
    positions, normals, indices = [], [], []
    for i in range(segments):
        a0, a1 = 2 * math.pi * i / segments, 2 * math.pi * (i + 1) / segments
        p = [(0.5 * math.cos(a0), 0, 0.5 * math.sin(a0)), (0.5 * math.cos(a1), 0, 0.5 * math.sin(a1))]
        start = len(positions)
        positions += [p[0], p[1], (p[1][0], 1, p[1][2]), (p[0][0], 1, p[0][2])]
        normals += [(math.cos(a0), 0, math.sin(a0))] * 4
        indices += [start, start + 2, start + 1, start, start + 3, start + 2]
    b.write("UnitCylinder.gltf", [b.node("UnitCylinder", mesh=b.mesh("UnitCylinder", positions, normals, indices))])


def ring(segments=32, width=0.02):
    """A flat ring of unit diameter on the ground: the marker of the next survival zone."""
    b = Builder()
    positions, normals, indices = [], [], []
    for i in range(segments):
        a0, a1 = 2 * math.pi * i / segments, 2 * math.pi * (i + 1) / segments
        start = len(positions)
        for a, r in ((a0, 0.5 - width), (a1, 0.5 - width), (a1, 0.5), (a0, 0.5)):
            positions.append((r * math.cos(a), 0, r * math.sin(a)))
            normals.append((0, 1, 0))
        indices += [start, start + 2, start + 1, start, start + 3, start + 2]
    b.write("UnitRing.gltf", [b.node("UnitRing", mesh=b.mesh("UnitRing", positions, normals, indices))])


# Weapons: body length, height and width in metres, and where the hand grips it (z from the back).
# Every model has the nodes the holders and the shooter code attach to: "Muzzle" (barrel end),
# "Grip" (the right hand) and "SupportHand" (the left hand).
WEAPONS = {
    "Pistol": (0.2, 0.14, 0.035, 0.05), "M416": (0.85, 0.22, 0.06, 0.3), "AKM": (0.88, 0.24, 0.06, 0.3),
    "Bucky": (1.0, 0.2, 0.06, 0.35), "Oprator": (1.2, 0.22, 0.07, 0.4), "DartGun": (0.5, 0.16, 0.05, 0.15),
    "SPD": (0.6, 0.2, 0.055, 0.22), "P9": (0.5, 0.18, 0.05, 0.18), "SPSMG9": (0.62, 0.2, 0.055, 0.22),
    "CSRX300": (1.25, 0.24, 0.07, 0.42),
}
WEAPON_NODES = ("Muzzle", "Grip", "SupportHand")


def weapon_points(name):
    """The attachment points of a weapon model, in its own space (the grip at the origin, the
    barrel along +z): what the weapon templates repeat for their child objects."""
    length, height, _, grip = WEAPONS[name]
    return {"Muzzle": (0, height * 0.25, round(length - grip, 3)), "Grip": (0, 0, 0),
            "SupportHand": (0, height * 0.2, round((length - grip) * 0.6, 3))}


def weapon(name):
    length, height, width, grip = WEAPONS[name]
    b = Builder()
    body = b.mesh(name, *box((width, height * 0.5, length), (0, height * 0.25, length / 2 - grip)))
    handle = b.mesh(name + "_Handle", *box((width * 0.8, height * 0.5, 0.04), (0, -height * 0.25, 0)))
    kids = [b.node(name + "_Handle", mesh=handle)]
    kids += [b.node(node, at) for node, at in weapon_points(name).items()]
    root = b.node(name, mesh=body, children=kids)
    b.write(os.path.join("Weapons", name + ".gltf"), [root])


# Clothes: the bones each piece covers and how far it stands off them.
CLOTHES = {
    "none": ["Hips"],
    "Head_1": ["Head"], "HeadGear_1": ["Head"], "HeadGear_2": ["Head", "Neck"],
    "Suit_0": ["Hips", "Spine", "Chest", "LeftUpperArm", "RightUpperArm", "LeftUpperLeg", "RightUpperLeg",
               "LeftLowerLeg", "RightLowerLeg"],
    "Suit_1": ["Hips", "Spine", "Chest", "LeftUpperArm", "LeftLowerArm", "RightUpperArm", "RightLowerArm",
               "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg"],
    "Shirt_0": ["Spine", "Chest", "LeftUpperArm", "RightUpperArm"],
    "Shirt_F0": ["Spine", "Chest", "LeftUpperArm", "RightUpperArm"],
    "Shirt_1": ["Spine", "Chest", "LeftUpperArm", "LeftLowerArm", "RightUpperArm", "RightLowerArm"],
    "Pant_0": ["Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg"],
    "Pant_F0": ["Hips", "LeftUpperLeg", "RightUpperLeg"],
    "Pant_1": ["Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg"],
    "Gloves_0": ["LeftHand", "RightHand"], "Gloves_1": ["LeftHand", "RightHand", "LeftLowerArm", "RightLowerArm"],
}


def clothing(name):
    """A clothing piece: the rig's bones as nodes, a skin over all of them and a box around each
    bone it covers, every vertex bound to its bone."""
    b = Builder()
    nodes, hips = add_rig(b)
    joints = [name_ for name_, _, _ in BONES]
    positions, normals, indices, vertex_joints = [], [], [], []
    for bone in CLOTHES[name]:
        p, n, i = box((0.14, 0.14, 0.14) if "Hand" not in bone else (0.1, 0.05, 0.1), bone_world(bone))
        start = len(positions)
        positions += p
        normals += n
        indices += [start + k for k in i]
        vertex_joints += [joints.index(bone)] * len(p)
    piece = b.node(name, mesh=b.mesh(name, positions, normals, indices, vertex_joints))
    b.nodes[piece]["skin"] = 0
    b.write(os.path.join("..", "Clothes", name + ".gltf"), [hips, piece],
            skins=[{"name": name, "skeleton": hips, "joints": [nodes[j] for j in joints]}])


if __name__ == "__main__":
    level()
    crate()
    rig()
    cylinder()
    ring()
    for weapon_name in WEAPONS:
        weapon(weapon_name)
    for cloth_name in CLOTHES:
        clothing(cloth_name)
