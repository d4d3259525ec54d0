#!/usr/bin/env python3
"""Writes NetworkedSoldier.template.json, the AI soldier as the room plays it, from
HumanoidCharacter.template.json and AISoldier.template.json beside it: the soldier's settings on the
humanoid character, with the game's health component (with the body), the networked shooter AI, gun
manager and head look in place of the kit's, and a network view that streams the pose, the AI's state
and the head look. Run it again after changing either of them."""
import json
import os

from make_player_character import add_head_shot

HERE = os.path.dirname(os.path.abspath(__file__))
SWAPS = {"CharacterController": "HealthController", "AIShooterController": "MP_vControlAIShooter",
         "AIShooterManager": "MP_vAIShooterManager"}


def load(name):
    with open(os.path.join(HERE, name + ".template.json")) as f:
        return json.load(f)


def rename_refs(node, renames):
    if isinstance(node, dict):
        return {k: rename_refs(v, renames) for k, v in node.items()}
    if isinstance(node, list):
        return [rename_refs(v, renames) for v in node]
    if isinstance(node, str):
        for old, new in renames:
            if node == old or node.startswith(old + "/") or (old.endswith(":") and node.startswith(old)):
                return new + node[len(old):]
    return node


def merge_components(base, changes):
    """A template instance's component entries: a type already there changes its fields, others add."""
    out = [dict(c, fields=dict(c.get("fields", {}))) for c in base]
    for change in changes:
        for c in out:
            if c["type"] == change["type"]:
                c["fields"].update(change.get("fields", {}))
                break
        else:
            out.append(change)
    return out


def main():
    humanoid = load("HumanoidCharacter")["root"]
    soldier = load("AISoldier")["root"]
    # The soldier's own ids name the humanoid's objects once it is one tree.
    renames = [("#" + soldier["id"] + ":", "#"), ("#" + soldier["id"], "#" + humanoid["id"])]
    soldier = rename_refs(soldier, renames)
    root = dict(humanoid)
    root["name"] = "NetworkedSoldier"
    root["tag"] = soldier["tag"]
    root["components"] = merge_components(humanoid["components"], soldier["components"])
    overrides = soldier.get("overrides", {})

    def visit(node):
        change = overrides.get(node["id"], {})
        for key in ("layer", "tag"):
            if key in change:
                node[key] = change[key]
        if "components" in change:
            node["components"] = merge_components(node.get("components", []), change["components"])
        add_head_shot(node)
        for child in node.get("children", []):
            visit(child)

    root["children"] = json.loads(json.dumps(humanoid["children"]))
    visit(root)
    root["children"] += soldier.get("children", [])

    for c in root["components"]:
        if c["type"] == "AIShooterController":
            # Every character in reach brings a dozen body colliders: a small buffer fills with
            # the nearest crowd (the AI's own kind included) and never reaches the players.
            c["fields"]["overlapBufferSize"] = 512
    swaps = [("#%s/%s" % (root["id"], old), "#%s/%s" % (root["id"], new)) for old, new in SWAPS.items()]
    components = []
    for c in root["components"]:
        if c["type"] == "CharacterController":
            c = {"type": "HealthController", "fields": dict(c["fields"], hasBody=True)}
        elif c["type"] in SWAPS:
            c = {"type": SWAPS[c["type"]], "fields": c["fields"]}
        components.append(c)
    me = "#" + root["id"]
    components += [
        {"type": "MP_vAIHeadTrack"},
        {"type": "GenericSync"},
        {"type": "NetView", "fields": {"observed": [me + "/GenericSync", me + "/MP_vControlAIShooter",
                                                    me + "/MP_vAIHeadTrack"]}},
        {"type": "MP_AI", "fields": {"components": [me + "/BehaviourGraphController"]}},
    ]
    root["components"] = components
    doc = rename_refs({"format": "template/1", "root": root}, swaps)
    with open(os.path.join(HERE, "NetworkedSoldier.template.json"), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
