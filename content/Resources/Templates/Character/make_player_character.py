#!/usr/bin/env python3
"""Writes PlayerCharacter.template.json, the humanoid character as a networked player uses it, from
HumanoidCharacter.template.json beside it: the game's health component with the body, the networked
shooter input and gun manager, the ragdoll that hits do not throw, the head look that copies
turn to the streamed aim, the player's inventory with its weapons area and three quick-slot
displays, the four holsters in the holder manager, the guns of the item list under "HandWeapons"
(inactive until drawn), the head-shot trigger on the head's hit zone and the aim overlay. Run it again after changing the humanoid character."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GUNS = ["Pistol", "M416", "AKM", "Bucky", "Oprator", "DartGun", "SPD", "P9", "SPSMG9", "CSRX300"]
HOLSTERS = [("highLeftHolder", "HighLeftHolder", [-0.15, 1.45, -0.16]),
            ("highRightHolder", "HighRightHolder", [0.15, 1.45, -0.16]),
            ("lowLeftHolder", "LowLeftHolder", [-0.2, 0.95, 0]),
            ("lowRightHolder", "LowRightHolder", [0.2, 0.95, 0])]


def rename_refs(node, old, new):
    if isinstance(node, dict):
        return {k: rename_refs(v, old, new) for k, v in node.items()}
    if isinstance(node, list):
        return [rename_refs(v, old, new) for v in node]
    if isinstance(node, str) and node == old:
        return new
    return node


def add_head_shot(node):
    """The head's hit zone shows the HUD's head-shot banner for the hit that kills."""
    if node.get("id") == "head" and not any(c["type"] == "HeadshotEffect" for c in node["components"]):
        node["components"].append({"type": "HeadshotEffect"})


def main():
    with open(os.path.join(HERE, "HumanoidCharacter.template.json")) as f:
        doc = json.load(f)
    root = doc["root"]
    root["name"] = "PlayerCharacter"
    for old, new in [("#character/CharacterController", "#character/HealthController"),
                     ("#character/Inventory", "#character/MP_Inventory"),
                     ("#weaponsArea/EquipArea", "#weaponsArea/MP_vEquipArea"),
                     ("#character/Ragdoll", "#character/MP_vRagdoll")]:
        doc = rename_refs(doc, old, new)
    root = doc["root"]
    components = []
    for c in root["components"]:
        kind = c["type"]
        if kind == "CharacterController":
            c = {"type": "HealthController", "fields": dict(c.get("fields", {}), hasBody=True)}
        elif kind == "ThirdPersonInput":
            c = {"type": "MP_vShooterMeleeInput",
                 "fields": dict(c.get("fields", {}), shooterManager="#character/MP_vShooterManager")}
        elif kind == "Ragdoll":
            c = dict(c, type="MP_vRagdoll")
        elif kind == "Inventory":
            c = {"type": "MP_Inventory", "fields": dict(c.get("fields", {}), ammoManager="#character/AmmoManager")}
        components.append(c)
        if kind == "Animator":
            components.append({"type": "HeadTrack"})
        if kind == "AmmoManager":
            components.append({"type": "MP_vShooterManager",
                               "fields": {"itemManager": "#character/ItemManager",
                                          "controller": "#character/HealthController",
                                          "handWeapons": "#handWeapons"}})
    root["components"] = components

    def visit(node):
        if node.get("id") == "weaponsArea":
            for c in node["components"]:
                if c["type"] == "EquipArea":
                    c["type"] = "MP_vEquipArea"
        if node.get("id") == "equipment":
            node["children"] += [{"id": "quickSlot%d" % i, "name": "QuickSlot%d" % i,
                                  "components": [{"type": "MP_vEquipmentDisplay"}]} for i in range(3)]
        if node.get("id") == "holsters":
            node["components"][0]["fields"]["holders"] = ["#%s/MP_WeaponHolder" % h for h, _, _ in HOLSTERS]
            node["children"] = [{"id": h, "name": name, "position": at,
                                 "components": [{"type": "MP_WeaponHolder",
                                                 "fields": {"holderObject": "#%sHolster" % h,
                                                            "weaponObject": "#%sWeapon" % h}}],
                                 "children": [{"id": h + "Holster", "name": "HolderObject"},
                                              {"id": h + "Weapon", "name": "WeaponObject"}]}
                                for h, name, at in HOLSTERS]
        add_head_shot(node)
        for child in node.get("children", []):
            visit(child)

    visit(root)
    # The aim overlay of the local player: reticle and scope picture. Copies remove it, so it
    # sits in a holder of its own: the character's other children keep their positions, which
    # calls between devices name.
    root["children"].append({"id": "aimHolder", "name": "AimHolder", "children": [{"id": "aimCanvas", "name": "AimCanvas",
                             "components": [{"type": "AimCanvas", "fields": {"aimReticle": "#aimReticle",
                                                                             "scopeUI": "#aimScope"}}],
                             "children": [{"id": "aimOverlay", "name": "Overlay",
                                           "components": [{"type": "Rect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1]}},
                                                          {"type": "Canvas", "fields": {"overrideSorting": True,
                                                                                        "sortingOrder": 5}}],
                                           "children": [{"id": "aimReticle", "name": "Reticle", "active": False,
                                                         "components": [{"type": "Rect", "fields": {"sizeDelta": [48, 48]}},
                                                                        {"type": "Image", "fields": {"hitTarget": False}}]},
                                                        {"id": "aimScope", "name": "Scope", "active": False,
                                                         "components": [{"type": "Rect", "fields": {"anchorMin": [0, 0],
                                                                                                    "anchorMax": [1, 1]}},
                                                                        {"type": "Image", "fields": {"color": [0, 0, 0, 0.85],
                                                                                                     "hitTarget": False}}]}]}]}]})
    root["children"].append({"id": "handWeapons", "name": "HandWeapons", "position": [0.2, 1.35, 0.35],
                             "children": [{"id": "gun%s" % g, "template": "Weapons/Items/" + g, "active": False}
                                          for g in GUNS]})
    with open(os.path.join(HERE, "PlayerCharacter.template.json"), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
