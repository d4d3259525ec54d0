#!/usr/bin/env python3
"""Writes BotCharacter.template.json, the humanoid character as a team match's bot uses it, from
HumanoidCharacter.template.json beside it: the game's health component with the body (so the bot
is a player object that kills and deaths are attributed to), the AI shooter with its networked gun
manager and the behaviour graph runner, stopped until the match starts, and the body parts on the
bots' layer. Run it again after changing the humanoid character."""
import json
import os

from make_player_character import add_head_shot, rename_refs

HERE = os.path.dirname(os.path.abspath(__file__))
HOLSTERS = [("highRightHolder", "HighRightHolder", [0.15, 1.45, -0.16]),
            ("lowRightHolder", "LowRightHolder", [0.2, 0.95, 0])]
BOT_LAYER = "Bots"


def main():
    with open(os.path.join(HERE, "HumanoidCharacter.template.json")) as f:
        doc = json.load(f)
    doc = rename_refs(doc, "#character/CharacterController", "#character/HealthController")
    root = doc["root"]
    root["name"] = "BotCharacter"
    components = []
    for c in root["components"]:
        if c["type"] == "CharacterController":
            fields = dict(c.get("fields", {}), hasBody=True, groundMask=4294442491)
            c = {"type": "HealthController", "fields": fields}
        components.append(c)
    components += [
        {"type": "AIShooterController",
         "fields": {"controller": "#character/HealthController", "shooterManager": "#character/MP_vAIShooterManager",
                    "detectionPoint": "#head", "detectTags": ["Player", "OtherPlayer"], "detectLayers": 524800,
                    "obstacleLayers": 1, "maxDetectDistance": 40, "viewAngle": 160, "findTargetInterval": 0.25,
                    "targetHeight": 1.3, "minTimeShooting": 1.0, "maxTimeShooting": 2.0, "minTimeWaiting": 0.5,
                    "maxTimeWaiting": 1.0}},
        {"type": "MP_vAIShooterManager"},
        {"type": "BehaviourGraphController",
         "fields": {"graph": "res:MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer", "startOnStart": False}},
    ]
    root["components"] = components

    def visit(node):
        if any(c["type"] == "DamageReceiver" for c in node.get("components", [])):
            node["layer"] = BOT_LAYER
        add_head_shot(node)
        for child in node.get("children", []):
            visit(child)

    visit(root)
    root["children"].append({"id": "weaponHolders", "name": "WeaponHolders", "children": [
        {"id": h, "name": name, "position": at,
         "components": [{"type": "MP_WeaponHolder",
                         "fields": {"holderObject": "#%sHolster" % h, "weaponObject": "#%sWeapon" % h}}],
         "children": [{"id": h + "Holster", "name": "HolderObject"}, {"id": h + "Weapon", "name": "WeaponObject"}]}
        for h, name, at in HOLSTERS]})
    root["children"].append({"id": "weaponHandler", "name": "WeaponHandler", "position": [0.25, 1.35, 0.3]})
    with open(os.path.join(HERE, "BotCharacter.template.json"), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
