#!/usr/bin/env python3
"""Writes BotCharacter.template.json, the networked soldier as a team match's bot uses it: an
instance of NetworkedSoldier.template.json beside it (so the bot's copies replay the owner's pose,
AI state and head look on every client, and its brain thinks only on its owner), changed where a
bot differs from a story enemy: body parts untagged (the bot tags them as another player's when it
starts), targets among players only, the bots' behaviour graph stopped until the match starts, no
gun of its own in the gun manager (the bot equips its loadout's), two holsters and a weapon mount.
Run it again after changing the networked soldier."""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SOLDIER = "Templates/Character/NetworkedSoldier"
HOLSTERS = [("highRightHolder", "HighRightHolder", [0.15, 1.45, -0.16]),
            ("lowRightHolder", "LowRightHolder", [0.2, 0.95, 0])]
BOT_GRAPH = "res:MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer"


def main():
    with open(os.path.join(HERE, "NetworkedSoldier.template.json")) as f:
        soldier = json.load(f)["root"]
    overrides = {}

    def visit(node):
        # The soldier's "Enemy" tag would survive the bot's own tagging, which re-tags only
        # untagged nodes, and the player's guns treat "Enemy" as a story opponent.
        if node.get("tag") == "Enemy":
            overrides.setdefault(node["id"], {})["tag"] = "Untagged"
        for child in node.get("children", []):
            visit(child)

    for child in soldier.get("children", []):
        visit(child)
    # The soldier's own rifle stays out of the bot's hands.
    overrides.setdefault("weapon", {})["active"] = False
    root = {
        "id": soldier["id"],
        "template": SOLDIER,
        "name": "BotCharacter",
        "tag": "Untagged",
        "components": [
            {"type": "MP_vControlAIShooter", "fields": {"detectTags": ["Player", "OtherPlayer"]}},
            {"type": "MP_vAIShooterManager", "fields": {"AimAccuracyRadius": 20, "rightWeapon": None}},
            {"type": "BehaviourGraphController", "fields": {"graph": BOT_GRAPH, "startOnStart": False}},
        ],
        "overrides": overrides,
        "children": [
            {"id": "weaponHolders", "name": "WeaponHolders", "children": [
                {"id": h, "name": name, "position": at,
                 "components": [{"type": "MP_WeaponHolder",
                                 "fields": {"holderObject": "#%sHolster" % h, "weaponObject": "#%sWeapon" % h}}],
                 "children": [{"id": h + "Holster", "name": "HolderObject"},
                              {"id": h + "Weapon", "name": "WeaponObject"}]}
                for h, name, at in HOLSTERS]},
            {"id": "weaponHandler", "name": "WeaponHandler", "position": [0.25, 1.35, 0.3]},
        ],
    }
    with open(os.path.join(HERE, "BotCharacter.template.json"), "w") as f:
        json.dump({"format": "template/1", "root": root}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
