#!/usr/bin/env python3
"""Writes the built-in resources the catalogue (GameData.asset.json) and the item list name that
are made from a recipe rather than by hand: the weapon, creature, enemy, hostage, mineral, pickup,
chest and preview templates, the sprites (small PNGs), the sound clips (short WAVs), the materials
and the behaviour graphs of enemies and creatures. The meshes they use come from
Meshes/make_meshes.py. Run it from anywhere; it writes relative to itself and gives the same
bytes every time. Standard library only."""

import importlib.util
import json
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_meshes", os.path.join(HERE, "Meshes", "make_meshes.py"))
meshes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(meshes)

CATALOGUE = json.load(open(os.path.join(HERE, "GameData.asset.json"), encoding="utf-8"))["fields"]
ITEMS = json.load(open(os.path.join(HERE, "ItemListData.asset.json"), encoding="utf-8"))["fields"]["items"]


def write(path, text):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


def write_json(path, value):
    write(path, json.dumps(value, indent=1) + "\n")


def template(path, root):
    write_json(path + ".template.json", {"format": "template/1", "root": root})


def asset(path, kind, fields):
    write_json(path + ".asset.json", {"format": "asset/1", "type": kind, "fields": fields})


# ---- sprites ---------------------------------------------------------------------------------

def colour_of(name):
    """A stable colour per name, so tiles tell apart when someone looks at them."""
    h = zlib.crc32(name.encode())
    return (64 + h % 160, 64 + (h >> 8) % 160, 64 + (h >> 16) % 160, 255)


def png(path, size=32):
    """A solid square PNG with a one-pixel darker border."""
    r, g, b, a = colour_of(path)
    rows = b""
    for y in range(size):
        row = b"\x00"
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            row += bytes((r // 2, g // 2, b // 2, a) if edge else (r, g, b, a))
        rows += row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    full = os.path.join(HERE, path + ".png")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)


# ---- sound clips -----------------------------------------------------------------------------

def wav(path, seconds):
    """A quiet 8 kHz mono clip of the given length (a soft square tone; nothing plays headless)."""
    rate = 8000
    frames = bytes(128 + (6 if (i // 40) % 2 else -6) for i in range(int(rate * seconds)))
    full = os.path.join(HERE, path + ".wav")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with wave.open(full, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(rate)
        out.writeframes(frames)


# ---- templates -------------------------------------------------------------------------------

def weapon_model(weapon_id):
    return {"type": "Renderer", "fields": {"mesh": "res:Meshes/Weapons/" + weapon_id}}


# The weapons' numbers (their item ids), by model name: skins are keyed by them.
WEAPON_NUMBERS = {}
for _item in ITEMS:
    if _item["type"] == 2:
        for _path in (_item.get("modelPath", ""), _item.get("dropObjectPath", "")):
            if _path:
                WEAPON_NUMBERS[_path.split("/")[-1]] = _item["id"]


def skin_manager(weapon_id, default_id):
    """The weapon's skin holder: its default visible model is the child `default_id`."""
    kind = "WaponSkinManagerForBucky" if weapon_id == "Bucky" else "WeaponSkinManager"
    return {"type": kind, "fields": {"weaponIdName": WEAPON_NUMBERS[weapon_id], "defultSkinObject": "#" + default_id}}


def skinnable_body(weapon_id, prefix=""):
    """The visible model as a child, so a skin's model can take its place."""
    return {"id": prefix + "model", "name": "Model", "tag": "Weapon", "components": [weapon_model(weapon_id)]}


def attachment_children(weapon_id, prefix):
    return [{"id": prefix + node[0].lower() + node[1:], "name": node, "position": list(at)}
            for node, at in meshes.weapon_points(weapon_id).items()]


def weapons():
    for info in CATALOGUE["weaponList"]:
        wid = info["weaponId"]
        secondary = info["weaponType"] == "SecondaryWeapon"
        # The holstered model on a character's back or hip, and the menu preview: models only.
        template(info["weaponHoldingPrefab"], {"id": "holding", "name": wid + "_Holding", "tag": "Weapon",
                                               "components": [skin_manager(wid, "model")],
                                               "children": [skinnable_body(wid)] + attachment_children(wid, "")})
        template(info["weapon3dPreviewPrefab"], {"id": "preview", "name": wid + "_Preview",
                                                 "components": [skin_manager(wid, "model")],
                                                 "children": [skinnable_body(wid)] + attachment_children(wid, "")})
        # The gun an AI soldier carries: the kit's shooter on the game's networked AI weapon.
        base = "Templates/Weapons/Pistol" if secondary else "Templates/Weapons/AssaultRifle"
        muzzle = meshes.weapon_points(wid)["Muzzle"]
        template(info["aiWeaponObjectPrefabPath"], {
            "id": "gun", "template": base, "name": wid,
            "components": [
                {"type": "ShooterWeapon", "fields": {"ammoId": info["ammoItemId"], "clipSize": info["ammoClipSize"],
                                                     "loadedRounds": info["ammoClipSize"], "categoryText": wid,
                                                     "isAutomatic": not secondary and wid not in ("Bucky", "Oprator", "CSRX300")}},
                weapon_model(wid), {"type": "AI_MP_ShooterWeapon"}],
            "overrides": {"muzzle": {"position": list(muzzle)}}})
    for skin in CATALOGUE["weaponSkinInfos"]:
        wid = skin["AssetId"].split("_Skin_")[0]
        material = "Materials/Skins/" + skin["AssetId"]
        asset(material, "Material", {"name": skin["AssetId"], "shader": "Standard", "renderQueue": 2000,
                                     "colors": [{"name": "_Color", "value": [c / 255 for c in colour_of(material)]}]})
        template(skin["weapon3dObjectPath"], {
            "id": "skin", "name": skin["AssetId"], "tag": "Weapon",
            "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Weapons/" + wid, "materials": ["res:" + material]}}],
            "children": attachment_children(wid, "")})


def items():
    """The objects the item list names: weapons held in hand, hand models of consumables and the
    pickups dropped on the ground."""
    weapons_by_model = {info["weaponId"]: info for info in CATALOGUE["weaponList"]}
    made = set()
    for item in ITEMS:
        model, drop = item.get("modelPath", ""), item.get("dropObjectPath", "")
        if model.startswith("Weapons/Items/") and model not in made:
            wid = model.split("/")[-1]
            info = weapons_by_model[wid]
            secondary = info["weaponType"] == "SecondaryWeapon"
            template(model, {
                "id": "gun", "template": "Templates/Weapons/Pistol" if secondary else "Templates/Weapons/AssaultRifle",
                "name": wid,
                "components": [
                    {"type": "ShooterWeapon", "fields": {"ammoId": info["ammoItemId"], "clipSize": info["ammoClipSize"],
                                                         "loadedRounds": info["ammoClipSize"], "categoryText": wid,
                                                         "isAutomatic": not secondary and wid not in ("Bucky", "Oprator", "CSRX300")}},
                    skin_manager(wid, "model"), {"type": "MP_ShooterWeapon"}],
                "children": [skinnable_body(wid)],
                "overrides": {"muzzle": {"position": list(meshes.weapon_points(wid)["Muzzle"])}}})
        elif model.startswith("Items/") and model not in made:
            template(model, {"id": "model", "name": model.split("/")[-1], "scale": [0.12, 0.18, 0.12],
                             "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}}]})
        made.add(model)
        if drop and drop not in made:
            made.add(drop)
            extra = [skin_manager(drop.split("/")[-1], "visual")] if item["type"] == 2 else []
            template(drop, {
                "id": "drop", "name": "Drop_" + drop.split("/")[-1], "tag": "Action",
                "components": [
                    {"type": "RigidBody", "fields": {"mass": 1}},
                    {"type": "BoxCollider", "fields": {"center": [0, 0.1, 0], "size": [0.4, 0.2, 0.4]}},
                    {"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 1.0}},
                    # The pile's pick-up action: its do step hands the items over.
                    {"type": "TriggerGenericAction", "fields": {"actionName": "PickUp"}},
                    {"type": "ItemCollection", "fields": {"items": [{"id": item["id"], "name": item["name"],
                                                                      "amount": item.get("amount", 1)}]}},
                    # Made and removed through the room: its items come in its instantiation data.
                    {"type": "NetView"}, {"type": "SyncItemCollection", "fields": {"syncCreateDestroy": True}},
                    {"type": "DropItem", "fields": {"trrigerCollider": "#drop/SphereCollider", "boxCollider": "#drop/BoxCollider"}}]
                + extra,
                "children": [{"id": "visual", "name": "Visual", "scale": [0.4, 0.2, 0.4], "position": [0, 0.1, 0],
                              "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}}]}]})


def skeleton(name="Hips"):
    """The rig's bones as objects, so clothes bind to them and hands hold weapons."""
    parents = dict((n, p) for n, p, _ in meshes.BONES)
    offset = dict((n, o) for n, _, o in meshes.BONES)[name]
    kids = [skeleton(child) for child in meshes._ORDER if parents[child] == name]
    bone = {"id": "bone" + name, "name": name, "position": list(offset)}
    if kids:
        bone["children"] = kids
    return bone


def humanoid_model(name, extra=None):
    """A menu or cabin figure: the rig's model and bones with its clothes holder, no game logic."""
    return {"id": "model", "name": name,
            "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/HumanoidRig"}}] + (extra or []),
            "children": [skeleton(),
                         {"id": "clothes", "name": "Clothes", "components": [{"type": "ClothManager"}]},
                         {"id": "highWeaponHolder", "name": "HighWeaponHolder", "position": [0.15, 1.45, -0.16]},
                         {"id": "lowWeaponHolder", "name": "LowWeaponHolder", "position": [0.2, 0.95, 0]}]}


def characters():
    for player in CATALOGUE["players"]:
        template(player["previewPlayer3dPath"], humanoid_model("Preview_" + player["AssetId"], [
            {"type": "Animator", "fields": {"controller": "res:Animators/PlayerCharacter"}},
            {"type": "PreviewPlayerController", "fields": {"highWeaponHolder": "#highWeaponHolder",
                                                           "lowWeaponHolder": "#lowWeaponHolder",
                                                           "clothManager": "#clothes/ClothManager"}},
            {"type": "PlayerEmoteManager"}, {"type": "PlayerShaderEffect"}]))
    for i, enemy in enumerate(CATALOGUE["enemyList"]):
        template(enemy["enemyPlayerPrefabPath"], {
            "id": "enemy", "template": "Templates/Character/NetworkedSoldier", "name": enemy["enemyId"],
            "components": [
                {"type": "HealthController", "fields": {"maxHealth": 100, "currentHealth": 100}},
                {"type": "BehaviourGraphController", "fields": {"graph": "res:Behaviours/EnemySoldier", "startOnStart": False}},
                {"type": "EnemyPlayer", "fields": {"isFemale": i % 2 == 1, "destinationSpeed": 3, "playerMinDistance": 6}},
                # A hit on any client's copy reaches the owner and the other copies.
                {"type": "SyncHealthController"}],
            "children": [{"id": "blocker", "name": "CharacterBlocker",
                          "components": [{"type": "CapsuleCollider", "fields": {"center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}},
                                         {"type": "BlockCharecterCollison"}]}]})
    for hostage in CATALOGUE["hostageList"]:
        template(hostage["hostagePlayerPrefabPath"], {
            "id": "hostage", "name": hostage["hostageId"],
            "components": [
                {"type": "Renderer", "fields": {"mesh": "res:Meshes/HumanoidRig"}},
                {"type": "Animator", "fields": {"controller": "res:Animators/Hostage"}},
                {"type": "NavAgent", "fields": {"speed": 5, "stoppingDistance": 1, "radius": 0.35}},
                {"type": "SoundSource", "fields": {"loop": False}},
                {"type": "Hostage", "fields": {"RuningSpeed": 5, "stoppingDistanceOffset": 1}}]})
    for creature in CATALOGUE["creatureList"]:
        big = creature["creatureId"] == "Stalker"
        size = [1.2, 1.4, 2.6] if big else [0.8, 1.1, 1.8]
        template(creature["creaturePrefabPath"], {
            "id": "creature", "name": creature["creatureId"], "tag": "Enemy", "layer": "Bots",
            "components": [
                {"type": "RigidBody", "fields": {"mass": 120 if big else 70, "isKinematic": True, "useGravity": False}},
                {"type": "BoxCollider", "fields": {"center": [0, size[1] / 2, 0], "size": size}},
                {"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}},
                {"type": "Animator", "fields": {"controller": "res:Animators/Creature"}},
                {"type": "NavAgent", "fields": {"speed": 4 if big else 6, "radius": size[0] / 2}},
                {"type": "SoundSource", "fields": {"loop": True}},
                {"type": "HealthController", "fields": {"maxHealth": 400 if big else 250, "currentHealth": 400 if big else 250}},
                {"type": "BehaviourGraphController", "fields": {"graph": "res:Behaviours/Creature", "startOnStart": False}},
                {"type": "NetView"},
                {"type": "CreaturePlayer", "fields": {"creatureId": creature["creatureId"],
                                                      "captureCreatureTrigger": "#capture/CaptureCreatureTrigger"}},
                {"type": "MP_AiCombat", "fields": {"unconsciousTime": 15}},
                {"type": "MP_AI", "fields": {"components": ["#creature/MP_AiCombat", "#creature/BehaviourGraphController"]}}],
            "children": [{"id": "capture", "name": "CaptureTrigger", "layer": "Triggers",
                          "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 2.5,
                                                                               "center": [0, size[1] / 2, 0]}},
                                         {"type": "CaptureCreatureTrigger"}]}]})


def pickups():
    for mineral in CATALOGUE["mineralList"]:
        name = mineral["mineralType"]
        template(mineral["mineralPrefabPath"], {
            "id": "mineral", "name": name,
            "components": [{"type": "BoxCollider", "fields": {"center": [0, 0.25, 0], "size": [0.5, 0.5, 0.5]}},
                           {"type": "SoundSource", "fields": {"loop": False}},
                           {"type": "NetView"},
                           {"type": "MineralObject", "fields": {"meshObject": "#mesh", "trigerCollider": "#trigger/SphereCollider",
                                                                "mainCollider": "#mineral/BoxCollider",
                                                                "audioSource": "#mineral/SoundSource"}}],
            "children": [{"id": "mesh", "name": "Mesh", "scale": [0.5, 0.5, 0.5], "position": [0, 0.25, 0],
                          "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}}]},
                         {"id": "trigger", "name": "Trigger", "tag": "Mineral", "layer": "Triggers",
                          "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 1.5}}]}]})
    for path, kind in ((CATALOGUE["ammoCollectableRound"], "AmmoCollectableSpawnPoint"),
                       (CATALOGUE["goldCoinCollectabel"], "GoldCoinCollectableSpawnPoint")):
        template(path, {"id": "pickup", "name": path.split("/")[-1], "layer": "Triggers",
                        "components": [{"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 0.75}},
                                       {"type": "SoundSource", "fields": {"loop": False}},
                                       {"type": kind, "fields": {"visualObject": "#visual",
                                                                 "triggerCollider": "#pickup/SphereCollider"}}],
                        "children": [{"id": "visual", "name": "Visual", "scale": [0.3, 0.3, 0.3], "position": [0, 0.3, 0],
                                      "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}}]}]})
    template(CATALOGUE["pathLineTemplate"], {
        "id": "pathLine", "name": "PathLine",
        "components": [{"type": "LineRenderer", "fields": {"useWorldSpace": True, "startWidth": 0.2, "endWidth": 0.2}},
                       {"type": "NavmeshPathDraw"}]})
    # The hub's chests, in chest type order: each drops and opens, its events calling back the chest.
    for chest in CATALOGUE["chestRewards"]:
        template("Chests/" + chest["chest"], {
            "id": "chest", "name": chest["chest"] + "Chest",
            "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}},
                           {"type": "Animator", "fields": {"controller": "res:Animators/Chest"}},
                           {"type": "Chest"}],
            "children": [{"id": "dust", "name": "dust", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False}}]},
                         {"id": "open", "name": "OpenParticle", "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False}}]}]})


def controllers():
    # The players' and menu figures' controller: the kit's locomotion with the emote states, each
    # telling the character's emote manager when it starts and ends.
    locomotion = json.load(open(os.path.join(HERE, "Animators", "HumanoidLocomotion.asset.json"), encoding="utf-8"))["fields"]
    player = json.loads(json.dumps(locomotion))
    player["name"] = "PlayerCharacter"
    player["parameters"] += [{"name": "EmoteID", "type": "Int"}, {"name": "PlayEmote", "type": "Trigger"},
                             {"name": "StopEmote", "type": "Trigger"}]
    base = player["layers"][0]
    for i, emote in enumerate(e["emoteAnimName"] for e in CATALOGUE["emoteList"]):
        base["states"].append({"name": emote, "length": 6.0 if emote == "Dance" else 3.0,
                               "behaviours": [{"type": "EmoteAnimationEventTrigger"}],
                               "transitions": [{"to": base["defaultState"], "hasExitTime": True, "exitTime": 1.0, "duration": 0.2},
                                               {"to": base["defaultState"], "duration": 0.2,
                                                "conditions": [{"parameter": "StopEmote", "mode": "If"}]}]})
        base["states"][0]["transitions"].append({"to": emote, "duration": 0.2, "conditions": [
            {"parameter": "PlayEmote", "mode": "If"}, {"parameter": "EmoteID", "mode": "Equals", "threshold": i}]})
    asset("Animators/PlayerCharacter", "AnimatorController", player)
    asset("Animators/Chest", "AnimatorController", {
        "name": "Chest", "parameters": [],
        # A chest drops when it is made, lands, then opens ("Chest") and stays open.
        "layers": [{"name": "Base", "weight": 1, "defaultState": "Drop", "states": [
            {"name": "Drop", "length": 1.1, "events": [{"time": 0.3, "method": "ChestLanded"},
                                                       {"time": 0.8, "method": "playChestAnim"}]},
            {"name": "Chest", "length": 0.6, "events": [{"time": 0.2, "method": "chestOpenVfx"}],
             "transitions": [{"to": "Open", "hasExitTime": True, "exitTime": 1.0, "duration": 0.1}]},
            {"name": "Open", "length": 1.0, "loop": True}]}]})
    asset("Animators/Creature", "AnimatorController", {
        "name": "Creature",
        "parameters": [{"name": "Roar", "type": "Trigger"}, {"name": "isUnconscious", "type": "Bool"},
                       {"name": "InputMagnitude", "type": "Float"}],
        "layers": [{"name": "Base", "weight": 1, "defaultState": "Move", "states": [
            {"name": "Move", "length": 1.0, "loop": True, "transitions": [
                {"to": "Roar", "duration": 0.1, "conditions": [{"parameter": "Roar", "mode": "If"}]},
                {"to": "Unconscious", "duration": 0.2, "conditions": [{"parameter": "isUnconscious", "mode": "If"}]}]},
            {"name": "Roar", "length": 1.5, "transitions": [{"to": "Move", "hasExitTime": True, "exitTime": 1.0, "duration": 0.1}]},
            {"name": "Unconscious", "length": 1.0, "loop": True, "transitions": [
                {"to": "Move", "duration": 0.3, "conditions": [{"parameter": "isUnconscious", "mode": "IfNot"}]}]}]}]})
    asset("Animators/Hostage", "AnimatorController", {
        "name": "Hostage", "parameters": [{"name": "isRunning", "type": "Bool"}],
        "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle", "states": [
            {"name": "Idle", "length": 1.0, "loop": True, "transitions": [
                {"to": "Run", "duration": 0.2, "conditions": [{"parameter": "isRunning", "mode": "If"}]}]},
            {"name": "Run", "length": 0.8, "loop": True, "transitions": [
                {"to": "Idle", "duration": 0.2, "conditions": [{"parameter": "isRunning", "mode": "IfNot"}]}]}]}]})


def graphs():
    asset("Behaviours/EnemySoldier", "BehaviourGraph", {"startState": "Patrol", "states": [
        {"name": "Patrol", "actions": [{"type": "FindTarget"}, {"type": "Patrol"}],
         "transitions": [{"decision": {"type": "HasTarget"}, "trueState": "Attack", "falseState": ""}]},
        {"name": "Attack", "actions": [{"type": "FindTarget"},
                                       {"type": "MoveToTarget", "params": [{"name": "stopDistance", "value": "12"}]},
                                       {"type": "AttackTarget"}],
         "transitions": [{"decision": {"type": "HasTarget"}, "trueState": "", "falseState": "Patrol"}]}]})
    asset("Behaviours/Creature", "BehaviourGraph", {"startState": "Roam", "states": [
        {"name": "Roam", "actions": [{"type": "FindTarget", "params": [{"name": "checkObstacles", "value": "false"}]},
                                     {"type": "Patrol", "params": [{"name": "speed", "value": "Walking"}]}],
         "transitions": [{"decision": {"type": "HasTarget"}, "trueState": "Hunt", "falseState": ""}]},
        {"name": "Hunt", "actions": [{"type": "FindTarget", "params": [{"name": "checkObstacles", "value": "false"}]},
                                     {"type": "MoveToTarget", "params": [{"name": "speed", "value": "Sprinting"},
                                                                         {"name": "stopDistance", "value": "1.5"}]},
                                     {"type": "AttackTarget"}],
         "transitions": [{"decision": {"type": "HasTarget"}, "trueState": "", "falseState": "Roam"}]}]})


def death_drop_box():
    """A dead player's drop box: a room object whose model stands for the items it holds."""
    template("PlayerDeathDropBox", {
        "id": "box", "name": "PlayerDeathDropBox",
        "components": [{"type": "NetView"}, {"type": "DropBox", "fields": {"model": "#model"}}],
        "children": [{"id": "model", "name": "Model", "scale": [0.8, 0.5, 0.6], "position": [0, 0.25, 0],
                      "components": [{"type": "Renderer", "fields": {"mesh": "res:Meshes/Crate"}}]}]})


def character_effect_shaders():
    """The two shaders of a character's material looks, with the properties the looks set."""
    asset("Shaders/CharacterDissolve", "Shader", {
        "name": "CharacterDissolve", "renderQueue": 2450,
        "floats": [{"name": "_EdgeWidth", "value": 0.05}, {"name": "_Dissolve", "value": 0}],
        "colors": [{"name": "_EdgeColor", "value": [0.061, 0.539, 0.45, 1]}]})
    asset("Shaders/CharacterHighlight", "Shader", {
        "name": "CharacterHighlight", "renderQueue": 2000,
        "floats": [{"name": "_RimStep", "value": 0.6}, {"name": "_RimStepSmooth", "value": 0.5},
                   {"name": "_OutlineWidth", "value": 0.1}],
        "colors": [{"name": "_RimColor", "value": [1, 0, 0, 1]}, {"name": "_OutlineColor", "value": [1, 0, 0, 1]}]})


# Player effects and sounds that the player templates name (the templates themselves are written
# by hand): the revive's healing glow, the mineral carrier's burst and the death cries.
DEATH_CLIPS = ["Audio/Effects/Death_1", "Audio/Effects/Death_2", "Audio/Effects/Death_3"]
VOICE_CLIPS = ["Audio/Voice/Reloading_1", "Audio/Voice/Reloading_2", "Audio/Voice/FireInTheHole_1"]


def player_effects():
    template("ParticleEffects/PlayerHealing", {
        "id": "healing", "name": "PlayerHealing",
        "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "duration": 1.5,
                                                             "startLifetime": 1.0, "startSpeed": 1.0, "rateOverTime": 30}}]})
    template("MineralBlast", {
        "id": "blast", "name": "MineralBlast",
        "components": [{"type": "ParticleSystem", "fields": {"playOnAwake": False, "looping": False, "duration": 0.5,
                                                             "startLifetime": 1.0, "startSpeed": 4.0, "coneAngle": 80,
                                                             "rateOverTime": 120, "gravityModifier": 1.0}}]})
    for path in DEATH_CLIPS + VOICE_CLIPS:
        wav(path, 0.6)


def materials():
    for path, colour in ((CATALOGUE["blueTeamSignMaterialPath"], [0, 1, 1, 1]), (CATALOGUE["redTeamSignMaterialPath"], [1, 0.11, 0, 1])):
        asset(path, "Material", {"name": path.split("/")[-1], "shader": "Standard", "renderQueue": 2000,
                                 "colors": [{"name": "_Color", "value": colour}]})


# Catalogue fields that name sprites and sound clips (the other paths are made above).
SPRITE_FIELDS = ("menuItemBgPath", "mineralIconPath", "previewPlayer2dPath", "profileImagePath", "profileFramePath",
                 "weapon3dPreviewImagePath", "emoteIconPath", "clothPreviewImagePath", "iconPath", "favouriteIconPath")
CLIP_FIELDS = {"backgroundMusicPath": 2.0, "taglineAudioClipPath": 0.5}


def walk(value, found):
    if isinstance(value, dict):
        for key, item in value.items():
            if isinstance(item, str) and item and (key in SPRITE_FIELDS or key in CLIP_FIELDS):
                found.add((key, item))
            else:
                walk(item, found)
    elif isinstance(value, list):
        for item in value:
            walk(item, found)


def sprites_and_clips():
    found = set()
    walk(CATALOGUE, found)
    walk(ITEMS, found)
    # The story levels name their music as assets ("res:<path>").
    for name in sorted(os.listdir(os.path.join(HERE, "Levels"))):
        level = json.load(open(os.path.join(HERE, "Levels", name), encoding="utf-8"))["fields"]
        if level.get("backgroundMusic", "").startswith("res:"):
            found.add(("backgroundMusicPath", level["backgroundMusic"][4:]))
    for key, path in sorted(found):
        if key in CLIP_FIELDS:
            wav(path, CLIP_FIELDS[key])
        else:
            png(path)


if __name__ == "__main__":
    weapons()
    items()
    characters()
    pickups()
    controllers()
    graphs()
    death_drop_box()
    character_effect_shaders()
    materials()
    player_effects()
    sprites_and_clips()
